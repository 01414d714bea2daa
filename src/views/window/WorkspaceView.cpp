#include "views/window/WorkspaceView.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabCycle.h"
#include "session/TabModel.h"
#include "views/shared/Divider.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/ResultsRoom.h"
#include "views/shared/TabFocus.h"
#include "views/window/ConnectionOverlay.h"
#include "views/window/SlotFactory.h"
#include "views/window/TabBarView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

QWidget *noOpenTabs(QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("noOpenTabs"));
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *symbol = new QLabel(view);
    symbol->setPixmap(Icons::symbol(QStringLiteral("rectangle.on.rectangle")).pixmap(40, 40));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("No open tabs"), view);
    title->setFont(Fonts::ui(17, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *description = new QLabel(QStringLiteral("Pick a table in the sidebar or press Ctrl+T for a new query."), view);
    description->setAlignment(Qt::AlignCenter);
    description->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(description);
    column->addStretch();
    return view;
}

QWidget *tabContent(TabModel &tab, QWidget *parent)
{
    switch (tab.state().kind.kind) {
    case TabKind::table:
        return Slots::tableTab(tab, parent);
    case TabKind::pad:
        return Slots::queryPad(tab, parent);
    case TabKind::query:
        break;
    }
    return Slots::queryTab(tab, parent);
}

void addTabCycleKeys(WorkspaceView *view, Session &session)
{
    const QList<std::pair<QKeySequence, int>> keys = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        // Shift turns Tab into Backtab before the key reaches the shortcut map.
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    const QPointer<Session> target(&session);
    for (const auto &[key, step] : keys) {
        auto *shortcut = new QShortcut(key, view);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, view, [target, step] {
            if (target) {
                if (const std::optional<QUuid> next = tabAfter(target->tabs(), target->activeTab(), step))
                    target->setSelectedTabID(next);
            }
        });
    }
}

constexpr int kUpperLeast = 200;
constexpr int kBottomLeast = 80;
constexpr int kBottomOpening = 140;

} // namespace

bool WorkspaceView::isLive(const Session &session)
{
    return session.state().is(SessionState::connected) && session.connection();
}

WorkspaceView::WorkspaceView(AppModel &app, Session &session, QWidget *parent)
    : QWidget(parent),
      m_app(app),
      m_session(&session),
      m_tabBar(new TabBarView(session, this)),
      m_split(new QSplitter(Qt::Vertical, this)),
      m_upper(new QWidget(m_split)),
      m_overlay(nullptr)
{
    setObjectName(QStringLiteral("WorkspaceView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_tabBar);
    auto *divider = new Divider(this);
    column->addWidget(divider);
    column->addWidget(m_split, 1);

    m_upper->installEventFilter(this);
    m_split->addWidget(m_upper);
    m_split->setStretchFactor(0, 1);
    m_split->setChildrenCollapsible(false);
    connect(m_split, &QSplitter::splitterMoved, this, [this] { m_bottomDragged = true; });

    // The overlay's keys work while the focus is anywhere in the detail area.
    m_overlay = new ConnectionOverlay(session, parent ? parent : this, m_upper);

    addTabCycleKeys(this, session);

    connect(&session, &Session::tabsChanged, this, &WorkspaceView::showActiveTab);
    connect(&session, &Session::selectedTabIDChanged, this, &WorkspaceView::showActiveTab);
    connect(&session, &Session::stateChanged, this, &WorkspaceView::refreshOverlay);
    connect(&session, &Session::connectionChanged, this, &WorkspaceView::refreshOverlay);
    connect(&app, &AppModel::showBottomChanged, this, &WorkspaceView::refreshBottom);
    // A change of the bottom pane's mode places nothing: the pane keeps room for every mode,
    // so its header stays under the pointer that picked the mode.
    showActiveTab();
    refreshBottom();
    refreshOverlay();
}

void WorkspaceView::showActiveTab()
{
    if (!m_session)
        return;
    TabModel *active = m_session->activeTab();
    const std::optional<QUuid> id = active ? std::optional(active->id()) : std::nullopt;
    if (m_hasContent && id == m_contentTab)
        return;
    // Each tab gets a freshly built content view.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_contentTab = id;
    m_hasContent = true;
    m_content = active ? tabContent(*active, m_upper) : noOpenTabs(m_upper);
    markTabContent(m_content);
    m_content->setGeometry(m_upper->rect());
    m_content->show();
    keepContentsLeast();
    m_content->setEnabled(!m_overlay->isVisibleTo(m_upper));
    m_overlay->raise();
    placeBottomSoon();
    // Opening, selecting or closing a tab hands the keyboard to its main control.
    if (active && m_content->isEnabled())
        m_content->setFocus(Qt::OtherFocusReason);
}

void WorkspaceView::refreshOverlay()
{
    if (!m_session)
        return;
    const bool live = isLive(*m_session);
    QWidget *focus = QApplication::focusWidget();
    const bool overlayHadFocus = focus && (focus == m_overlay || m_overlay->isAncestorOf(focus));
    // Covered widgets get neither keys nor clicks.
    if (m_content)
        m_content->setEnabled(live);
    m_overlay->setGeometry(m_upper->rect());
    m_overlay->setActive(!live);
    if (!live) {
        if (!focus || m_upper->isAncestorOf(focus))
            m_overlay->setFocus();
    } else if ((!focus || overlayHadFocus) && m_content && m_session->activeTab()) {
        // The keyboard the overlay held goes to the tab it uncovered.
        m_content->setFocus(Qt::OtherFocusReason);
    }
}

void WorkspaceView::refreshBottom()
{
    if (!m_session)
        return;
    if (m_app.showBottom() && !m_bottom) {
        m_bottom = Slots::bottomPane(m_app, *m_session, m_split);
        m_bottom->setMaximumHeight(600);
        m_split->addWidget(m_bottom);
        m_split->setStretchFactor(1, 0);
        m_bottomDragged = false;
        placeBottom();
    } else if (!m_app.showBottom() && m_bottom) {
        m_bottom->hide();
        m_bottom->deleteLater();
        m_bottom = nullptr;
    }
}

// The tab's content lies in the upper pane outside any layout: the pane asks for what the
// content needs, so the split never squeezes it below that (an editor then covered the
// results under it).
void WorkspaceView::keepContentsLeast()
{
    const int content = m_content ? m_content->minimumSizeHint().height() : 0;
    int least = std::max(kUpperLeast, content);
    // The bottom pane gives way to the tab down to its header over a line, never below:
    // a tab that asks for more than that leaves gives up its own rows.
    if (m_bottom && m_split->height() > 0)
        least = std::max(kUpperLeast, std::min(least, m_split->height() - m_split->handleWidth() - kBottomLeast));
    if (m_upper->minimumHeight() == least)
        return;
    m_upper->setMinimumHeight(least);
    placeBottomSoon();
}

// A fifth of the room, between the height the pane opens with (its tallest mode's) and the
// height it opens with in the default window: in a small window the tab's results keep the
// room first. While the tab's results lack room even so, the pane opens only as tall as its
// tallest mode needs. The user may drag it lower, down to its header over a line.
void WorkspaceView::placeBottom()
{
    m_placementDue = false;
    if (!m_bottom)
        return;
    keepContentsLeast();
    const int room = m_split->height() - m_split->handleWidth();
    // The tab's content comes first: the pane scrolls what does not fit in the rest.
    const int free = std::max(kBottomLeast, room - m_upper->minimumHeight());
    m_bottom->setMinimumHeight(std::clamp(m_bottom->minimumSizeHint().height(), kBottomLeast, free));
    if (m_bottomDragged)
        return;
    const int opening = std::clamp(m_bottom->sizeHint().height(), kBottomLeast, free);
    const int share = std::clamp(room / 5, opening, std::max(opening, kBottomOpening));
    // What the results would lack with the pane at its share; they take what it gives up.
    const int shown = m_split->sizes().value(1, share);
    const std::optional<int> lack = resultsLack(m_content);
    const int bottom = lack && *lack + share - shown > 0 ? opening : share;
    m_split->setSizes({std::max(room - bottom, m_upper->minimumHeight()), bottom});
}

void WorkspaceView::placeBottomSoon()
{
    if (m_placementDue)
        return;
    m_placementDue = true;
    QTimer::singleShot(0, this, &WorkspaceView::placeBottom);
}

bool WorkspaceView::event(QEvent *event)
{
    if (event->type() == resultsRoomChanged()) {
        placeBottomSoon();
        return true;
    }
    return QWidget::event(event);
}

void WorkspaceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBottom();
}

bool WorkspaceView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_upper && event->type() == QEvent::LayoutRequest)
        keepContentsLeast();
    if (watched == m_upper && event->type() == QEvent::Resize) {
        if (m_content)
            m_content->setGeometry(m_upper->rect());
        m_overlay->setGeometry(m_upper->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace marlox
