/*
 * Shows the selected connection in the sidebar: a header with its status and controls, and a body
 * that holds either the schema tree or a placeholder. Signals from the app model lead to
 * followSelection, which changes the session being watched. Signals from that session lead to
 * refresh, which works out the whole display again from the session's current state. The tree
 * exists only while the shown session is connecting or connected, so m_tree is null at other
 * times.
 */
#include "views/sidebar/SidebarView.h"

#include "app/AppModel.h"
#include "app/ConnectionNavigation.h"
#include "session/Session.h"
#include "views/shared/ContentUnavailableView.h"
#include "views/shared/Divider.h"
#include "views/shared/EnvironmentColors.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/ElidedLabel.h"
#include "views/sidebar/SchemaTreeView.h"
#include "views/shared/PlainText.h"
#include "views/shared/ReadablePalette.h"
#include "views/shared/WidgetFacts.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// The header is as high as the tab bar beside it, unless its lines need more.
int headerHeight()
{
    return int(Fonts::scaled(64));
}

} // namespace

StatusDot::StatusDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void StatusDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize StatusDot::sizeHint() const
{
    const int d = int(Fonts::scaled(7));
    return {d, d};
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the default pen, an outline would be drawn around the ellipse and partly cut off at the
    // widget's edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(rect());
}

// m_header takes m_connectionPage as its parent, so the page must be declared before it in the
// class: members are initialised in declaration order, whatever the order of this list.
SidebarView::SidebarView(AppModel &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_pages(new QStackedWidget(this)),
      m_noConnection(new ContentUnavailableView(
          QStringLiteral("No connection"), QStringLiteral("cylinder.split.1x2"),
          QStringLiteral("Pick one in the rail on the left, or add one with ")
              + QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText) + u'.',
          this)),
      m_connectionPage(new QWidget(this)), m_header(new QWidget(m_connectionPage)), m_dot(new StatusDot(this)), m_name(new ElidedLabel(Qt::ElideMiddle, this)),
      m_switch(new QToolButton(this)), m_switchMenu(new QMenu(this)), m_tag(new EnvironmentTag(this)),
      m_connect(new QToolButton(this)), m_body(new QStackedWidget(this)),
      m_notConnected(new ContentUnavailableView(QStringLiteral("Not connected"), QStringLiteral("tablecells"),
                                                QStringLiteral("Connect to browse tables."), this))
{
    setObjectName(QStringLiteral("sidebar"));
    setAutoFillBackground(true);
    // Read from the inherited palette, before the sidebar's own grey replaces the window colour.
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    QPalette fill = palette();
    const float grey = dark ? 0.16f : 0.91f;
    fill.setColor(QPalette::Window, QColor::fromRgbF(grey, grey, grey));
    ReadablePalette::fitToWindow(fill); // its hints and empty states stand on this grey
    setPalette(fill);

    m_name->setFont(Fonts::ui(15, QFont::Bold));
    WidgetFacts::setKeepsItsRow(*m_name);
    m_switch->setIcon(Icons::symbol(QStringLiteral("chevron.down")));
    m_switch->setAutoRaise(true);
    m_switch->setPopupMode(QToolButton::InstantPopup);
    m_switch->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_switch->setAccessibleName(QStringLiteral("Switch connection"));
    m_switch->setMenu(m_switchMenu);
    // Filled each time it opens, so the menu needs no upkeep when connections change.
    connect(m_switchMenu, &QMenu::aboutToShow, this, &SidebarView::fillSwitchMenu);
    m_connect->setAutoRaise(true);
    // The filter sees a press before the button does, so m_connectByPointer is already set when
    // clicked arrives.
    m_connect->installEventFilter(this);
    connect(m_connect, &QToolButton::clicked, this, [this] {
        if (!m_session || (m_connectByPointer && !m_connectPresses.takesPress()))
            return;
        // The same test as in refresh, so that a click does what the icon offers.
        const bool connected = m_session->state().is(SessionState::connected) && m_session->connection();
        if (connected)
            m_session->disconnect();
        else
            [[maybe_unused]] auto connecting = m_session->connect();
    });

    m_header->setMinimumHeight(headerHeight());
    m_header->installEventFilter(this);
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(12, 8, 12, 8);
    m_headerRow->setSpacing(6);
    m_headerRow->addWidget(m_dot);
    m_headerRow->addWidget(m_name, 1);
    m_headerRow->addWidget(m_switch);
    m_headerRow->addWidget(m_tag);
    m_headerRow->addWidget(m_connect);
    auto *divider = new Divider(m_connectionPage);
    m_body->addWidget(m_notConnected);
    auto *page = new QVBoxLayout(m_connectionPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_header);
    page->addWidget(divider);
    page->addWidget(m_body, 1);

    m_pages->addWidget(m_noConnection);
    m_pages->addWidget(m_connectionPage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    connect(&m_app, &AppModel::selectedConnectionIDChanged, this, &SidebarView::followSelection);
    connect(&m_app, &AppModel::configsChanged, this, &SidebarView::followSelection);
    connect(&m_app, &AppModel::sessionsChanged, this, &SidebarView::followSelection);
    // The signals report only later changes; this call sets up the first display.
    followSelection();
}

// The outer stack is asked first, because m_body keeps a current page of its own even while the
// connection page is hidden. Null means that the tree is showing.
ContentUnavailableView *SidebarView::emptyState() const
{
    if (m_pages->currentWidget() == m_noConnection)
        return m_noConnection;
    if (m_body->currentWidget() == m_notConnected)
        return m_notConnected;
    return nullptr;
}

void SidebarView::followSelection()
{
    Session *session = nullptr;
    if (const auto id = m_app.selectedConnectionID())
        session = m_app.session(*id);
    // When the session is the same, its tree stays, and with it the search and the folds.
    if (session != m_session) {
        if (m_session)
            disconnect(m_session, nullptr, this, nullptr);
        m_session = session;
        // The tree holds a reference to its session, so it must not outlive the switch. Setting
        // the pointer to null makes refresh build a new one.
        delete m_tree;
        m_tree = nullptr;
        if (session) {
            connect(session, &Session::stateChanged, this, &SidebarView::refresh);
            connect(session, &Session::connectionChanged, this, &SidebarView::refresh);
            connect(session, &Session::configChanged, this, &SidebarView::refresh);
        }
    }
    // Runs without a switch too, since a changed config may alter the name or the colour shown.
    refresh();
}

void SidebarView::refresh()
{
    if (!m_session) {
        m_pages->setCurrentWidget(m_noConnection);
        return;
    }
    m_pages->setCurrentWidget(m_connectionPage);
    const ConnectionConfig &config = m_session->config();
    const bool connecting = m_session->state().is(SessionState::connecting);
    const bool connected = m_session->state().is(SessionState::connected) && m_session->connection();

    QColor dot = palette().color(QPalette::PlaceholderText);
    dot.setAlphaF(0.4);
    m_dot->setColor(connected ? QColor(0x34, 0xc7, 0x59) : connecting ? QColor(0xff, 0x95, 0x00) : dot);
    static_cast<ElidedLabel *>(m_name)->setFullText(config.displayName());
    m_switch->setToolTip(plainToolTip(QStringLiteral("Switch connection: ") + config.displayName()));
    m_tag->setColor(config.color);
    // Must follow the name and the tag's colour, because it measures both widgets.
    fitHeader();
    // Only the session shown coming or going turns the button: another connection
    // selected is the user's doing.
    if (m_session == m_connectSession && connected != m_disconnectShown)
        m_connectPresses.swapped();
    // Stored only after the comparison above. If the same session goes from connecting to
    // connected, false differs from true and swapped() is called; going from an unconnected
    // session to a connected one only stores the new values.
    m_connectSession = m_session;
    m_disconnectShown = connected;
    m_connect->setIcon(Icons::symbol(connected ? QStringLiteral("bolt.slash") : QStringLiteral("bolt.fill")));
    m_connect->setToolTip(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    m_connect->setAccessibleName(m_connect->toolTip());
    // Disabled only during an attempt to connect; after a failed one the button can be used again.
    m_connect->setEnabled(connected || !connecting);

    if (connected || connecting) {
        // A tree built while connecting is kept when the session becomes connected.
        if (!m_tree) {
            m_tree = new SchemaTreeView(*m_session, m_body);
            m_body->addWidget(m_tree);
        }
        m_body->setCurrentWidget(m_tree);
    } else {
        m_body->setCurrentWidget(m_notConnected);
        // The tree's search and folds start afresh with the next connect.
        delete m_tree;
        m_tree = nullptr;
    }
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        fitHeader();
    // The click guard is for the pointer's bursts: a key always reaches the command.
    if (watched == m_connect) {
        // Qt delivers the second press of a quick pair as a double click, not as another press, so
        // both types count as the pointer.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_connectByPointer = true;
        else if (event->type() == QEvent::KeyPress)
            m_connectByPointer = false;
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::fitHeader()
{
    // The name has the header's one line first: the environment tag gives up its word for
    // a dot of its colour (word on hover) where the name would otherwise be shortened. A
    // name longer than the whole line is shortened in its middle, whole on hover.
    const auto *name = static_cast<const ElidedLabel *>(m_name);
    const QMargins margins = m_headerRow->contentsMargins();
    const int spacing = m_headerRow->spacing();
    // For example, a 260 wide header with margins of 12, a 7 wide dot and spacing 6 leaves 223.
    // Two buttons of 24 take 60 with their spacing, leaving 163. A tag of 50 takes 56 more, so a
    // name of 100 fits in the remaining 107 and the tag keeps its word, while a name of 120 makes
    // it wordless.
    int room = m_header->width() - margins.left() - margins.right() - m_dot->sizeHint().width() - spacing;
    for (const QWidget *control : {static_cast<QWidget *>(m_switch), static_cast<QWidget *>(m_connect)}) {
        // isHidden rather than isVisible: before the window is first shown nothing is visible, and
        // the buttons would be left out of the sum.
        if (!control->isHidden())
            room -= control->sizeHint().width() + spacing;
    }
    // The word is put back before measuring, so the result doesn't depend on how the last call
    // left the tag.
    m_tag->setWordless(false);
    const int tag = m_tag->isHidden() ? 0 : m_tag->sizeHint().width() + spacing;
    m_tag->setWordless(name->fontMetrics().horizontalAdvance(name->fullText()) > room - tag);
}

void SidebarView::fillSwitchMenu()
{
    m_switchMenu->clear();
    for (const ConnectionConfig &config : m_app.configs()) {
        // The id is captured by value, since config refers to a loop element and the action fires
        // later.
        m_switchMenu->addAction(config.displayName(), this, [this, id = config.id] { selectAndConnect(m_app, id); });
    }
}

} // namespace marlox
