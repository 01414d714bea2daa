/*
 * Shows one tab as a widget and turns clicks on it into calls on the session. Signals of the tab
 * and the session lead to one refresh that reads their state anew and rewrites the child widgets,
 * while painting works out the selection again for itself. Clicks change no look directly: they go
 * to the session, whose signals bring the chip up to date. Tab and session are held by guarded
 * pointers, because either can be gone while the chip still stands, so each path checks them
 * first.
 */
#include "views/window/TabChip.h"

#include "model/UuidText.h"
#include "session/Session.h"
#include "session/SessionHost.h"
#include "session/TabModel.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/CapsuleBadge.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/Spinner.h"
#include "views/window/LossConfirmation.h"
#include "views/shared/PlainText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace marlox {

namespace {

// Bounds of the select area alone. The 28 px close button and the 3 px right margin come on top,
// so a chip asks for 131 to 221 px.
constexpr int kMinSelectWidth = 100;
constexpr int kMaxSelectWidth = 190;
constexpr int kSymbolSide = 16;

// The view flag is read for table tabs only; any other kind gets the code symbol.
QString kindSymbol(const TabKind &kind)
{
    if (kind.kind != TabKind::table)
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    return kind.tableRef.isView ? QStringLiteral("eye") : QStringLiteral("tablecells");
}

} // namespace

// The labels, badge and spinner take m_select as their parent, so m_select has to stay declared
// before them in the class: members are initialised in that order.
TabChip::TabChip(TabModel &tab, Session &session, QWidget *parent)
    : QWidget(parent),
      m_tab(&tab),
      m_session(&session),
      m_select(new QWidget(this)),
      m_symbol(new QLabel(m_select)),
      m_title(new ElidedLabel(Qt::ElideMiddle, m_select)),
      m_count(new CapsuleBadge(m_select)),
      m_spinner(new Spinner(Spinner::Size::mini, m_select)),
      m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("TabChip"));
    // The select area's 32 px plus the row's margins of 1 px above and below.
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    m_select->setObjectName(QStringLiteral("selectTab"));
    m_select->setFixedHeight(32);
    m_select->setMinimumWidth(kMinSelectWidth);
    m_select->setMaximumWidth(kMaxSelectWidth);
    // A plain widget has no clicked signal, so eventFilter() picks the mouse release out of its
    // events.
    m_select->installEventFilter(this);
    auto *label = new QHBoxLayout(m_select);
    label->setContentsMargins(12, 0, 6, 0);
    label->setSpacing(5);
    label->addWidget(m_symbol);
    m_title->setObjectName(QStringLiteral("tabTitle"));
    label->addWidget(m_title, 1);
    label->addWidget(m_count);
    label->addWidget(m_spinner);
    m_count->setObjectName(QStringLiteral("pendingCount"));
    m_count->setFont(Fonts::ui(11, QFont::Bold));
    m_count->setFill(QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.8f));
    m_count->setInk(Qt::black);

    m_close->setObjectName(QStringLiteral("closeTab"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(28, 28);
    // A click on the button leaves the keyboard focus where it was.
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, &TabChip::closeClicked);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 3, 1);
    row->setSpacing(0);
    row->addWidget(m_select);
    row->addWidget(m_close);

    // The loop works only while these signals share one signature, since the list needs a single
    // element type.
    for (auto signal : {&TabModel::stateChanged, &TabModel::pendingChanged, &TabModel::isRunningChanged,
                        &TabModel::loadingChanged})
        connect(&tab, signal, this, &TabChip::refresh);
    connect(&session, &Session::selectedTabIDChanged, this, &TabChip::refresh);
    // With no tab chosen the first one counts as selected, so a changed tab list can move the
    // selection without any change of the selected ID.
    connect(&session, &Session::tabsChanged, this, &TabChip::refresh);
    refresh();
}

bool TabChip::isSelectedChip() const
{
    if (!m_tab || !m_session)
        return false;
    const std::optional<QUuid> &selected = m_session->selectedTabID();
    if (selected)
        return *selected == m_tab->id();
    // With tabs A and B and no chosen ID, A's chip answers true and B's false. A chosen ID that
    // matches no tab selects no chip.
    return !m_session->tabs().isEmpty() && m_session->tabs().first() == m_tab;
}

void TabChip::refresh()
{
    if (!m_tab)
        return;
    const TabState &state = m_tab->state();
    const bool selected = isSelectedChip();
    // The weight of the title tells the chosen tab; the symbol keeps its full colour on
    // every chip, at the size the theme draws it for: greyed, or scaled down to 12 px, its
    // strokes faded below what a symbol needs.
    m_symbol->setPixmap(Icons::symbol(kindSymbol(state.kind)).pixmap(kSymbolSide, kSymbolSide));
    m_title->setFont(Fonts::ui(13, selected ? QFont::DemiBold : QFont::Normal));
    // The title takes what the symbol, the badge and the spinner leave of the chip.
    m_title->setFullText(state.title);
    m_select->setToolTip(plainToolTip(state.title));
    m_select->setAccessibleName(QStringLiteral("Select ") + state.title);
    m_select->setAccessibleDescription(selected ? QStringLiteral("Selected tab") : QStringLiteral("Tab"));

    const qsizetype count = m_tab->pending().count();
    m_count->setText(QString::number(count));
    // Hidden, the badge and the spinner take no room in the layout, which leaves it to the title.
    m_count->setVisible(count > 0);
    m_spinner->setVisible(m_tab->isRunning() || m_tab->loading());

    const bool pinned = state.isPinned;
    m_close->setIcon(Icons::symbol(pinned ? QStringLiteral("pin.fill") : QStringLiteral("xmark")));
    m_close->setToolTip(pinned ? QStringLiteral("Unpin tab") : QStringLiteral("Close tab (Ctrl+W)"));
    m_close->setAccessibleName((pinned ? QStringLiteral("Unpin ") : QStringLiteral("Close ")) + state.title);
    // Weight, badge and spinner change the width the chip needs. The explicit repaint covers a
    // selection change that leaves the size as it was.
    adjustSize();
    update();
}

void TabChip::record(const QString &action)
{
    if (!m_session || !m_tab)
        return;
    if (SessionHost *app = m_session->app())
        app->appendDiagnostic(action + QStringLiteral(" tab=") + uuidText(m_tab->id()));
}

void TabChip::select()
{
    if (!m_session || !m_tab)
        return;
    record(QStringLiteral("selectTab"));
    m_session->setSelectedTabID(m_tab->id());
}

void TabChip::closeClicked()
{
    if (!m_session || !m_tab)
        return;
    // Recorded before the tab is closed: record() needs the tab and writes nothing once its
    // pointer is null.
    record(QStringLiteral("closeButton"));
    // On a pinned tab this button only unpins. The menu's close passes true instead of false, and
    // its entry reads "Unpin and Close" for such a tab.
    if (m_tab->state().isPinned)
        m_session->togglePin(m_tab->id());
    else
        closeTabAsking(window(), *m_session, m_tab->id(), false);
}

// Builds new actions on each call, with texts fixed as the tab stands now. They belong to the chip
// until a caller gives them another parent. The list is empty when the tab or session is gone.
QList<QAction *> TabChip::menuActions()
{
    QList<QAction *> actions;
    if (!m_tab || !m_session)
        return actions;
    const bool pinned = m_tab->state().isPinned;
    // The actions keep the ID and a guarded session rather than the tab, which may be gone by the
    // time one is triggered.
    const QUuid id = m_tab->id();
    QPointer<Session> session = m_session;
    QPointer<TabChip> self(this);

    auto *pin = new QAction(Icons::symbol(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin")),
                            pinned ? QStringLiteral("Unpin Tab") : QStringLiteral("Pin Tab"), this);
    connect(pin, &QAction::triggered, this, [session, id] {
        if (session)
            session->togglePin(id);
    });
    auto *divider = new QAction(this);
    divider->setSeparator(true);
    auto *close = new QAction(pinned ? QStringLiteral("Unpin and Close") : QStringLiteral("Close Tab"), this);
    connect(close, &QAction::triggered, this, [this, session, id] {
        if (!session)
            return;
        record(QStringLiteral("closeMenu"));
        closeTabAsking(window(), *session, id, true);
    });
    auto *others = new QAction(QStringLiteral("Close Others"), this);
    connect(others, &QAction::triggered, this, [this, session, id] {
        if (session)
            closeOtherTabsAsking(window(), *session, id);
    });
    actions = {pin, divider, close, others};
    if (m_tab->state().kind.kind != TabKind::table) {
        auto *duplicate = new QAction(QStringLiteral("Duplicate"), this);
        // Copied now, so the duplicate gets the text as it was when the menu was built. A tab
        // titled "Report" gives "Report copy".
        const QString sql = m_tab->state().sql;
        const QString title = m_tab->state().title + QStringLiteral(" copy");
        connect(duplicate, &QAction::triggered, this, [session, sql, title] {
            if (session)
                session->newQueryTab(sql, title);
        });
        actions.append(duplicate);
    }
    return actions;
}

void TabChip::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QAction *> actions = menuActions();
    // The menu deletes itself on close and takes its children along. Left with the chip, four or
    // five actions would pile up at each secondary click.
    for (QAction *action : actions)
        action->setParent(menu);
    menu->addActions(actions);
    // Measured after the actions are in, since they decide the size. popup() returns at once,
    // which is why the menu lives on the heap.
    menu->popup(menuOrigin(menu->sizeHint(), event->globalPos(), roomOf(*window())));
}

bool TabChip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_select && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The widget pressed also receives a release outside it, so dragging off before letting go
        // selects nothing.
        if (mouse->button() == Qt::LeftButton && m_select->rect().contains(mouse->position().toPoint())) {
            select();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TabChip::setHovered(bool hovered)
{
    // The bar calls this for every chip on each crossing and scroll; only a real change costs a
    // repaint.
    if (m_hovering == hovered)
        return;
    m_hovering = hovered;
    update();
}


// Selection wins over hover. With neither, the colour stays invalid and no background is drawn.
void TabChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelectedChip();
    QColor fill;
    if (selected) {
        fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.09f);
    } else if (m_hovering) {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
    }
    if (fill.isValid()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, fill);
    }
    // Comes after the tint so that it lies on top: on a 34 px chip it covers rows 32 and 33.
    if (selected)
        painter.fillRect(QRect(0, height() - 2, width(), 2), palette().color(QPalette::Highlight));
}

} // namespace marlox
