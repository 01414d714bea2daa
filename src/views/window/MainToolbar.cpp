#include "views/window/MainToolbar.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/EnvironmentColors.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/RunPress.h"
#include "views/shared/WidgetFacts.h"
#include "views/window/ActiveSelection.h"
#include "views/window/DiagnosticsExport.h"
#include "views/window/LossConfirmation.h"
#include "views/window/WorkspaceView.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QToolButton>

#include <algorithm>

namespace marlox {

namespace {

// The letters a shortened title keeps before the commands give up their words.
constexpr int kShortestTitleLetters = 24;

QWidget *flexibleSpace(QWidget *parent)
{
    auto *space = new QWidget(parent);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

} // namespace

MainToolbar::MainToolbar(ActiveSelection &selection, QWidget *parent)
    : QToolBar(parent), m_selection(selection), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("MainToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // A fixed dark look whatever the desktop's palette.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, connectionRailColor());
    dark.setColor(QPalette::Button, connectionRailColor());
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    setPalette(dark);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QToolBar#MainToolbar { background: rgb(19, 19, 22); border: none; spacing: 4px; }"
                                 // Every state of the buttons is drawn here: the style's own hover
                                 // panel is light, and the white labels vanished on it.
                                 "QToolBar#MainToolbar QToolButton { color: white; background: transparent; border: none;"
                                 " border-radius: 6px; padding: 3px 6px; }"
                                 "QToolBar#MainToolbar QToolButton:hover { background: rgba(255, 255, 255, 24); }"
                                 // A style sheet on the bar overrides its children's palettes.
                                 "QToolBar#MainToolbar QLabel#windowTitle { color: white; }"
                                 "QToolBar#MainToolbar QToolButton:checked { background: rgba(255, 255, 255, 40); }"
                                 "QToolBar#MainToolbar QToolButton:checked:hover { background: rgba(255, 255, 255, 56); }"
                                 "QToolBar#MainToolbar QToolButton:disabled { color: rgba(255, 255, 255, 90); }"));

    AppModel &app = selection.app();
    QAction *connections = addItem(QStringLiteral("Connections"), QStringLiteral("rectangle.leadinghalf.inset.filled"),
                                   QStringLiteral("Show or hide connections"), true);
    connect(connections, &QAction::toggled, this, [&app](bool on) { app.setShowConnections(on); });
    QAction *tables = addItem(QStringLiteral("Tables"), QStringLiteral("sidebar.left"),
                              QStringLiteral("Show or hide tables (Ctrl+Alt+Shift+S)"), true);
    connect(tables, &QAction::toggled, this, [&app](bool on) { app.setShowTables(on); });

    QAction *disconnectItem = addItem(QStringLiteral("Disconnect"), QStringLiteral("bolt.slash"),
                                      QStringLiteral("Disconnect"), false);
    connect(disconnectItem, &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session())
            disconnectAsking(window(), *session);
    });
    QAction *connectItem = addItem(QStringLiteral("Connect"), QStringLiteral("bolt.fill"), QStringLiteral("Connect"), false);
    connect(connectItem, &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session())
            session->connect();
    });
    QAction *query = addItem(QStringLiteral("Query"), QStringLiteral("square.and.pencil"),
                             QStringLiteral("New query tab (Ctrl+T)"), false);
    connect(query, &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session())
            session->newQueryTab();
    });

    addWidget(flexibleSpace(this));
    m_title->setObjectName(QStringLiteral("windowTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Fonts::ui(13, QFont::DemiBold));
    WidgetFacts::setShortenedOnPurpose(*m_title);
    addWidget(m_title);
    addWidget(flexibleSpace(this));

    // A word on the bar; its symbol stands in for it only when the bar runs short of room.
    QAction *diagnostics = addItem(QStringLiteral("Export Diagnostics"), QStringLiteral("ladybug"),
                                   QStringLiteral("Save a local report for troubleshooting tab clicks"), false);
    connect(diagnostics, &QAction::triggered, this, [&app] { exportDiagnostics(app); });
    WidgetFacts::setRowPriority(*widgetForAction(diagnostics), -1);
    QAction *run = addItem(QStringLiteral("Run"), QStringLiteral("play.fill"),
                           QStringLiteral("Run current statement (Ctrl+Return)"), false);
    connect(run, &QAction::triggered, this, [this] {
        if (TabModel *tab = m_selection.activeTab())
            pressRunControl(*tab, TabModel::RunPress::currentStatement, TabModel::PressedBy::pointer);
    });
    QAction *cancel = addItem(QStringLiteral("Cancel"), QStringLiteral("stop.fill"), QStringLiteral("Cancel (Ctrl+.)"), false);
    // Red as its word, and a stop mark in a ring: a plain square in the bar's white read
    // as a placeholder, not as the command that stops work.
    const QColor stopRed(255, 69, 58);
    cancel->setIcon(Icons::coloured(QStringLiteral("stop.circle"), stopRed));
    if (auto *button = qobject_cast<QToolButton *>(widgetForAction(cancel)))
        button->setStyleSheet(QStringLiteral("color: %1;").arg(stopRed.name()));
    connect(cancel, &QAction::triggered, this, [this] {
        if (TabModel *tab = m_selection.activeTab())
            pressRunControl(*tab, TabModel::RunPress::cancel, TabModel::PressedBy::pointer);
    });
    QAction *panel = addItem(QStringLiteral("Panel"), QStringLiteral("rectangle.bottomthird.inset.filled"),
                             QStringLiteral("Messages, activity and history (Ctrl+Shift+J)"), true);
    connect(panel, &QAction::toggled, this, [&app](bool on) { app.setShowBottom(on); });
    // The right-hand panel has one visibility flag and two modes; the two toggles show
    // it as two panels of which at most one is on.
    QAction *ai = addItem(QStringLiteral("AI"), QStringLiteral("sparkles"), QStringLiteral("AI assistant (Ctrl+K)"), true);
    connect(ai, &QAction::triggered, this, [&app](bool on) {
        if (app.inspectorMode() != InspectorMode::ai)
            app.setInspectorMode(InspectorMode::ai);
        app.setShowInspector(on);
    });
    QAction *inspector = addItem(QStringLiteral("Inspector"), QStringLiteral("sidebar.right"),
                                 QStringLiteral("Record inspector (Ctrl+Alt+I)"), true);
    connect(inspector, &QAction::triggered, this, [&app](bool on) {
        if (app.inspectorMode() != InspectorMode::cell)
            app.setInspectorMode(InspectorMode::cell);
        app.setShowInspector(on);
    });

    connect(&selection, &ActiveSelection::changed, this, &MainToolbar::refresh);
    for (auto signal : {&AppModel::showConnectionsChanged, &AppModel::showTablesChanged, &AppModel::showBottomChanged,
                        &AppModel::showInspectorChanged, &AppModel::inspectorModeChanged})
        connect(&app, signal, this, &MainToolbar::refresh);
    refresh();
}

QAction *MainToolbar::addItem(const QString &title, const QString &symbol, const QString &help, bool checkable)
{
    QAction *action = addAction(Icons::symbol(symbol, palette()), title);
    action->setToolTip(help);
    action->setCheckable(checkable);
    action->setObjectName(title);
    WidgetFacts::setRowPriority(*widgetForAction(action), 0);
    m_items.append(action);
    return action;
}

QAction *MainToolbar::item(const QString &title) const
{
    for (QAction *action : m_items) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void MainToolbar::refresh()
{
    AppModel &app = m_selection.app();
    Session *session = m_selection.session();
    TabModel *tab = m_selection.activeTab();
    const auto set = [this](const QString &title, bool visible, bool enabled = true) {
        QAction *action = item(title);
        action->setVisible(visible);
        action->setEnabled(enabled);
    };
    const auto check = [this](const QString &title, bool on) {
        QAction *action = item(title);
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    };
    check(QStringLiteral("Connections"), app.showConnections());
    check(QStringLiteral("Tables"), app.showTables());
    check(QStringLiteral("Panel"), app.showBottom());
    check(QStringLiteral("AI"), app.showInspector() && app.inspectorMode() == InspectorMode::ai);
    check(QStringLiteral("Inspector"), app.showInspector() && app.inspectorMode() == InspectorMode::cell);

    const bool live = session && WorkspaceView::isLive(*session);
    set(QStringLiteral("Disconnect"), session && live);
    set(QStringLiteral("Connect"), session && !live, session && !session->state().is(SessionState::connecting));
    set(QStringLiteral("Query"), session != nullptr);
    const bool queryTab = tab && tab->state().kind.kind != TabKind::table;
    set(QStringLiteral("Run"), queryTab && !tab->isRunning());
    set(QStringLiteral("Cancel"), queryTab && tab->isRunning());

    m_titleText = session ? session->config().displayName() : QStringLiteral("Tovarin");
    m_title->setToolTip(m_titleText);
    fitItems();
}

void MainToolbar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    fitItems();
}

// Words beside the symbols while the bar has room for them with the title shortened to
// a readable start and end, the symbols alone (each with its help text) when it has not,
// so no item goes into an overflow menu; the title gives up whatever is still missing. A
// long connection name shortens itself before it takes the words of the commands.
void MainToolbar::fitItems()
{
    m_title->setText(m_titleText);
    const int full = m_title->fontMetrics().horizontalAdvance(m_titleText);
    const int least = std::min(full, kShortestTitleLetters * m_title->fontMetrics().averageCharWidth());
    const auto fits = [&] { return full - (neededWidth() - width()) >= least; };
    // Export Diagnostics, the one item a user hardly needs while working, gives its word
    // up first (the Help menu keeps it); the commands keep theirs while they can.
    auto *diagnostics = qobject_cast<QToolButton *>(widgetForAction(item(QStringLiteral("Export Diagnostics"))));
    diagnostics->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setItemStyle(Qt::ToolButtonTextBesideIcon);
    if (!fits())
        diagnostics->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (!fits())
        setItemStyle(Qt::ToolButtonIconOnly);
    if (const int missing = neededWidth() - width(); missing > 0) {
        const int room = std::max(0, full - missing);
        m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideMiddle, room));
    }
}

void MainToolbar::setItemStyle(Qt::ToolButtonStyle style)
{
    for (QAction *action : std::as_const(m_items)) {
        auto *button = qobject_cast<QToolButton *>(widgetForAction(action));
        if (button && action->text() != QStringLiteral("Export Diagnostics"))
            button->setToolButtonStyle(style);
    }
}

int MainToolbar::neededWidth()
{
    layout()->invalidate();
    return layout()->sizeHint().width();
}

} // namespace marlox
