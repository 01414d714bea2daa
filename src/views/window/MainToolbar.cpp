#include "views/window/MainToolbar.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/EnvironmentColors.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/ToolbarRow.h"
#include "views/window/ActiveSelection.h"
#include "views/window/DiagnosticsExport.h"
#include "views/window/LossConfirmation.h"
#include "views/window/WorkspaceView.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace marlox {

namespace {

// The letters a shortened title keeps before the commands give up their words.
constexpr int kShortestTitleLetters = 24;

// A toggle turned on shows the inspector in front, even if it was open but set aside.
void showInspector(AppModel &app, bool on)
{
    if (on)
        app.showSidePane(SidePaneKind::inspector);
    else
        app.setShowInspector(false);
}

// Priorities in the row: Export Diagnostics gives its word up before the commands.
constexpr int kDiagnosticsPriority = -1;
constexpr int kCommandPriority = 0;

// The bar's one item: the row of its controls, as wide as the bar gives it. It asks for
// no width of its own, so the bar never moves it into an overflow menu.
class ItemsRow : public QWidget {
public:
    explicit ItemsRow(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }
    QSize sizeHint() const override { return {0, QWidget::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }
};

} // namespace

MainToolbar::MainToolbar(ActiveSelection &selection, QWidget *parent)
    : QToolBar(parent), m_selection(selection)
{
    setObjectName(QStringLiteral("MainToolbar"));
    setMovable(false);
    setFloatable(false);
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

    auto *items = new ItemsRow(this);
    items->setObjectName(QStringLiteral("toolbarItems"));
    auto *row = new ToolbarRow(items, 4);
    addWidget(items);
    const auto words = [&](const QString &title, int priority = kCommandPriority, bool symbolBeside = true) {
        row->setWords(button(title), priority, {title, {}, symbolBeside});
    };

    AppModel &app = selection.app();
    QAction *connections = addItem(QStringLiteral("Connections"), QStringLiteral("rectangle.leadinghalf.inset.filled"),
                                   QStringLiteral("Show or hide connections"), true);
    connect(connections, &QAction::toggled, this, [&app](bool on) { app.setShowConnections(on); });
    QAction *tables = addItem(QStringLiteral("Tables"), QStringLiteral("sidebar.left"),
                              QStringLiteral("Show or hide tables (Ctrl+Alt+Shift+S)"), true);
    connect(tables, &QAction::triggered, this, [&app] { app.toggleSidePane(SidePaneKind::tables); });

    QAction *disconnectItem = addItem(QStringLiteral("Disconnect"), QStringLiteral("bolt.slash"),
                                      QStringLiteral("Disconnect"), false);
    connect(disconnectItem, &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session(); session && m_connectPresses.takesPress())
            disconnectAsking(window(), *session);
    });
    QAction *connectItem = addItem(QStringLiteral("Connect"), QStringLiteral("bolt.fill"), QStringLiteral("Connect"), false);
    connect(connectItem, &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session(); session && m_connectPresses.takesPress())
            session->connect();
    });
    QAction *query = addItem(QStringLiteral("Query"), QStringLiteral("square.and.pencil"),
                             QStringLiteral("New query tab (Ctrl+T)"), false);
    connect(query, &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session())
            session->newQueryTab();
    });

    m_title = new ElidedLabel(Qt::ElideMiddle, items);
    m_title->setObjectName(QStringLiteral("windowTitle"));
    m_title->setFont(Fonts::ui(13, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);

    // A word on the bar; its symbol stands in for it only when the bar runs short of room.
    QAction *diagnostics = addItem(QStringLiteral("Export Diagnostics"), QStringLiteral("ladybug"),
                                   QStringLiteral("Save a local report for troubleshooting tab clicks"), false);
    connect(diagnostics, &QAction::triggered, this, [&app] { exportDiagnostics(app); });
    QAction *run = addItem(QStringLiteral("Run"), QStringLiteral("play.fill"),
                           QStringLiteral("Run current statement (Ctrl+Return)"), false);
    connect(run, &QAction::triggered, this, [this] {
        if (TabModel *tab = m_selection.activeTab(); tab && m_runPresses.takesPress())
            tab->runCurrentStatement();
    });
    QAction *cancel = addItem(QStringLiteral("Cancel"), QStringLiteral("stop.fill"), QStringLiteral("Cancel (Ctrl+.)"), false);
    // Red as its word, and a stop mark in a ring: a plain square in the bar's white read
    // as a placeholder, not as the command that stops work.
    const QColor stopRed(255, 69, 58);
    cancel->setIcon(Icons::coloured(QStringLiteral("stop.circle"), stopRed));
    button(QStringLiteral("Cancel"))->setStyleSheet(QStringLiteral("color: %1;").arg(stopRed.name()));
    connect(cancel, &QAction::triggered, this, [this] {
        if (TabModel *tab = m_selection.activeTab(); tab && m_runPresses.takesPress())
            tab->session()->cancel(tab);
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
        showInspector(app, on);
    });
    QAction *inspector = addItem(QStringLiteral("Inspector"), QStringLiteral("sidebar.right"),
                                 QStringLiteral("Record inspector (Ctrl+Alt+I)"), true);
    connect(inspector, &QAction::triggered, this, [&app](bool on) {
        if (app.inspectorMode() != InspectorMode::cell)
            app.setInspectorMode(InspectorMode::cell);
        showInspector(app, on);
    });

    row->addControl(button(QStringLiteral("Connections")));
    row->addControl(button(QStringLiteral("Tables")));
    // Connect and Disconnect take each other's place; with no connection selected the
    // place, and Query's, stay empty, and the title keeps its place when one is selected.
    for (const QString &title : {QStringLiteral("Disconnect"), QStringLiteral("Connect"), QStringLiteral("Query")}) {
        QSizePolicy policy = button(title)->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button(title)->setSizePolicy(policy);
    }
    row->addAlternatives({{button(QStringLiteral("Disconnect"))}, {button(QStringLiteral("Connect"))}});
    row->addControl(button(QStringLiteral("Query")));
    row->addStretch();
    const QFontMetrics titleMetrics(m_title->font());
    row->addElastic(m_title, kShortestTitleLetters * titleMetrics.averageCharWidth());
    row->addStretch();
    row->addControl(button(QStringLiteral("Export Diagnostics")));
    // Run and Cancel take each other's place; for a table tab there is none.
    row->addAlternatives({{button(QStringLiteral("Run"))}, {button(QStringLiteral("Cancel"))}});
    for (const QString &title : {QStringLiteral("Panel"), QStringLiteral("AI"), QStringLiteral("Inspector")})
        row->addControl(button(title));
    for (QAction *action : std::as_const(m_items)) {
        if (action != diagnostics)
            words(action->text());
    }
    words(diagnostics->text(), kDiagnosticsPriority, false);

    connect(&selection, &ActiveSelection::changed, this, &MainToolbar::refresh);
    for (auto signal : {&AppModel::showConnectionsChanged, &AppModel::showTablesChanged, &AppModel::showBottomChanged,
                        &AppModel::showInspectorChanged, &AppModel::inspectorModeChanged, &AppModel::tablesAsideChanged,
                        &AppModel::inspectorAsideChanged})
        connect(&app, signal, this, &MainToolbar::refresh);
    refresh();
}

QAction *MainToolbar::addItem(const QString &title, const QString &symbol, const QString &help, bool checkable)
{
    auto *action = new QAction(Icons::symbol(symbol, palette()), title, this);
    action->setToolTip(help);
    action->setCheckable(checkable);
    action->setObjectName(title);
    auto *button = new QToolButton(this);
    button->setObjectName(title);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(iconSize());
    m_items.append(action);
    m_buttons.insert(action, button);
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

QToolButton *MainToolbar::button(const QString &title) const
{
    return m_buttons.value(item(title));
}

QLabel *MainToolbar::titleView() const
{
    return m_title;
}

void MainToolbar::show(const QString &title, bool visible, bool enabled)
{
    QAction *action = item(title);
    action->setVisible(visible);
    action->setEnabled(enabled);
    m_buttons.value(action)->setVisible(visible);
}

void MainToolbar::refresh()
{
    AppModel &app = m_selection.app();
    Session *session = m_selection.session();
    TabModel *tab = m_selection.activeTab();
    const auto check = [this](const QString &title, bool on) {
        QAction *action = item(title);
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    };
    check(QStringLiteral("Connections"), app.showConnections());
    check(QStringLiteral("Tables"), app.sidePaneVisible(SidePaneKind::tables));
    check(QStringLiteral("Panel"), app.showBottom());
    const bool inspectorSeen = app.sidePaneVisible(SidePaneKind::inspector);
    check(QStringLiteral("AI"), inspectorSeen && app.inspectorMode() == InspectorMode::ai);
    check(QStringLiteral("Inspector"), inspectorSeen && app.inspectorMode() == InspectorMode::cell);

    const bool live = session && WorkspaceView::isLive(*session);
    // Only the session shown coming or going swaps them: another connection selected is
    // the user's doing.
    if (session && session == m_connectSession && live != m_disconnectShown)
        m_connectPresses.swapped();
    m_connectSession = session;
    m_disconnectShown = live;
    show(QStringLiteral("Disconnect"), session && live);
    show(QStringLiteral("Connect"), session && !live, session && !session->state().is(SessionState::connecting));
    show(QStringLiteral("Query"), session != nullptr);
    const bool queryTab = tab && tab->state().kind.kind != TabKind::table;
    const bool cancelShown = queryTab && tab->isRunning();
    if (queryTab && m_cancelShown != cancelShown)
        m_runPresses.swapped();
    m_cancelShown = cancelShown;
    show(QStringLiteral("Run"), queryTab && !tab->isRunning());
    show(QStringLiteral("Cancel"), cancelShown);

    const QString title = session ? session->config().displayName() : QStringLiteral("Tovarin");
    if (m_title->fullText() != title)
        m_title->setFullText(title);
}

} // namespace marlox
