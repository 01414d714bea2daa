/*
 * Fills the window's menu bar, files each action in a map under a key, and keeps titles and
 * enabled states current. The menus must be built first, since refresh() looks actions up by those
 * keys; later signals from the selection, the app model, the updater, the row height and the
 * application's focus lead back to it. Triggered commands look up the session and tab at that
 * moment instead of holding pointers to them. An application-wide event filter settles who gets a
 * key that both a widget and a menu command claim.
 */
#include "views/window/AppCommands.h"

#include "app/AppModel.h"
#include "model/SQLText.h"
#include "model/UuidText.h"
#include "platform/Updater.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/results/GridRowHeight.h"
#include "views/shared/TableEditCommit.h"
#include "views/window/AboutBox.h"
#include "views/window/ActiveSelection.h"
#include "views/window/DiagnosticsExport.h"
#include "views/window/FocusedEdit.h"
#include "views/window/LossConfirmation.h"
#include "views/window/WorkspaceView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace marlox {

namespace {

// Null counts as no table tab, so callers after a table need no check of their own. Those after a
// query tab must still test the pointer, because the negated result is true for null too.
bool isTableTab(const TabModel *tab)
{
    return tab && tab->state().kind.kind == TabKind::table;
}

// The title names what a click will do, not the present state: a visible "Tables" pane gives "Hide
// Tables".
QString toggleTitle(bool shown, const QString &what)
{
    return (shown ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + what;
}

} // namespace

AppCommands::AppCommands(ActiveSelection &selection, Updater &updater, QMainWindow &window)
    : QObject(&window), m_selection(selection), m_updater(updater), m_window(window)
{
    QMenuBar *bar = window.menuBar();
    // The order here is the order in the menu bar.
    const QList<std::pair<QString, void (AppCommands::*)(QMenu *)>> menus = {
        {QStringLiteral("&File"), &AppCommands::buildFile},   {QStringLiteral("&Edit"), &AppCommands::buildEdit},
        {QStringLiteral("&View"), &AppCommands::buildView},   {QStringLiteral("&Query"), &AppCommands::buildQuery},
        {QStringLiteral("&Connection"), &AppCommands::buildConnection}, {QStringLiteral("&Help"), &AppCommands::buildHelp},
    };
    for (const auto &[title, build] : menus) {
        QMenu *menu = bar->addMenu(title);
        // The ampersand only marks the access key in the title; "&File" becomes the object name
        // "File".
        menu->setObjectName(QString(title).remove(u'&'));
        (this->*build)(menu);
        m_menus.append(menu);
    }

    AppModel &app = selection.app();
    connect(&selection, &ActiveSelection::changed, this, &AppCommands::refresh);
    for (auto signal : {&AppModel::showConnectionsChanged, &AppModel::showTablesChanged, &AppModel::showBottomChanged,
                        &AppModel::showInspectorChanged, &AppModel::tablesAsideChanged, &AppModel::inspectorAsideChanged,
                        &AppModel::showRowNumbersChanged})
        connect(&app, signal, this, &AppCommands::refresh);
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &AppCommands::refresh);
    // A cell editor taking or leaving the focus changes what Apply Changes… can do.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Opening a menu can take the focus away from the widget being edited. Menus and a null
        // focus are therefore passed over, and the Edit commands keep acting on the widget that
        // was focused before.
        if (now && !qobject_cast<QMenuBar *>(now) && !qobject_cast<QMenu *>(now))
            m_editTarget = now;
        refresh();
    });
    // The focus may have settled before the link above existed, so the target is seeded by hand.
    m_editTarget = QApplication::focusWidget();
    // On the application object the filter sees events meant for other objects as well;
    // eventFilter() narrows them down to this window.
    qApp->installEventFilter(this);
    refresh();
}

// The key is both the object name and the map key that refresh() uses, so renaming one means
// changing it there too. Keys must be unique: a repeated one would replace the earlier action in
// the map, out of reach of refresh() and the event filter. Items added with an empty title get
// their text from refresh().
QAction *AppCommands::add(QMenu *menu, const QString &key, const QString &title, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(title);
    action->setObjectName(key);
    action->setShortcut(shortcut);
    // Menu bar shortcuts of a hidden menu bar still work; the window owns them.
    m_window.addAction(action);
    m_actions.insert(key, action);
    return action;
}

void AppCommands::buildFile(QMenu *menu)
{
    AppModel &app = m_selection.app();
    // Starts on an unnamed PostgreSQL configuration. The clipboard command falls back to it when
    // the clipboard text yields no connection.
    const auto newConnection = [&app] { app.setEditingConfig(ConnectionConfig(QString(), DatabaseKind::postgres)); };
    connect(add(menu, QStringLiteral("newConnection"), QStringLiteral("New Connection…"), QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, newConnection);
    connect(add(menu, QStringLiteral("newConnectionFromClipboard"), QStringLiteral("New Connection from Clipboard…"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)),
            &QAction::triggered, this, [&app, newConnection] {
                if (!app.newConnection(QGuiApplication::clipboard()->text()))
                    newConnection();
            });
    connect(add(menu, QStringLiteral("openConnection"), QStringLiteral("Open Connection…"), QKeySequence(Qt::CTRL | Qt::Key_O)),
            &QAction::triggered, this, [&app] { app.setShowOpenConnection(true); });
    menu->addSeparator();
    connect(add(menu, QStringLiteral("importTablePlus"), QStringLiteral("Import Connections from TablePlus…")),
            &QAction::triggered, this, [&app] { app.setShowTablePlusImport(true); });
    connect(add(menu, QStringLiteral("newQueryTab"), QStringLiteral("New Query Tab"), QKeySequence(Qt::CTRL | Qt::Key_T)),
            &QAction::triggered, this, [this] {
                if (Session *session = m_selection.session())
                    session->newQueryTab();
            });
    connect(add(menu, QStringLiteral("queryPad"), QStringLiteral("Query Pad"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)),
            &QAction::triggered, this, [this] {
                if (Session *session = m_selection.session())
                    session->openPad();
            });
    connect(add(menu, QStringLiteral("closeTab"), QStringLiteral("Close Tab"), QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, [this, &app] {
                Session *session = m_selection.session();
                TabModel *tab = m_selection.activeTab();
                if (!session || !tab)
                    return;
                // Logged before the close, while the tab is certain to exist; the close itself is
                // passed the id, not the pointer.
                app.diagnostics().append(QStringLiteral("closeCommand tab=") + uuidText(tab->id()));
                closeTabAsking(&m_window, *session, tab->id(), false);
            });
    menu->addSeparator();
    connect(add(menu, QStringLiteral("settings"), QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QAction::triggered, this, &AppCommands::settingsRequested);
    QAction *quit = add(menu, QStringLiteral("quit"), QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // On macOS, Qt moves items into the application menu by guessing from their text; this keeps
    // Quit where it was added.
    quit->setMenuRole(QAction::NoRole);
    // Only a signal goes out, as for Settings; its receiver decides what quitting involves.
    connect(quit, &QAction::triggered, this, &AppCommands::quitRequested);
}

void AppCommands::buildEdit(QMenu *menu)
{
    // The desktop's standard group, acting on the focused widget. Each widget takes these
    // keys itself (the grid copies its rows, the SQL editor undoes its typing), so the
    // items only show them: a second, window-wide shortcut for the same key would make
    // Qt drop the key as ambiguous.
    const struct {
        const char *key;
        const char *title;
        QKeySequence::StandardKey shortcut;
        EditCommand command;
        bool separatorAfter;
    } standard[] = {
        {"undo", "Undo", QKeySequence::Undo, EditCommand::undo, false},
        {"redo", "Redo", QKeySequence::Redo, EditCommand::redo, true},
        {"cut", "Cut", QKeySequence::Cut, EditCommand::cut, false},
        {"copy", "Copy", QKeySequence::Copy, EditCommand::copy, false},
        {"paste", "Paste", QKeySequence::Paste, EditCommand::paste, false},
        {"delete", "Delete", QKeySequence::Delete, EditCommand::erase, true},
        {"selectAll", "Select All", QKeySequence::SelectAll, EditCommand::selectAll, true},
        {"find", "Find…", QKeySequence::Find, EditCommand::find, true},
    };
    for (const auto &item : standard) {
        // Created directly and not through add(), which would hand the action to the window and
        // make its shortcut window-wide.
        QAction *action = menu->addAction(QString::fromUtf8(item.title));
        action->setObjectName(QString::fromLatin1(item.key));
        action->setShortcuts(item.shortcut);
        // With this context the key counts only while the action's own widget, the menu, has the
        // focus. It also makes eventFilter() pass over these items, so the focused widget receives
        // the key.
        action->setShortcutContext(Qt::WidgetShortcut);
        m_actions.insert(action->objectName(), action);
        m_editActions.append({action, item.command});
        // The command is copied because the table is a local array, while m_editTarget is read
        // only at the click and so names the latest focused widget.
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { performEdit(m_editTarget, command); });
        if (item.separatorAfter)
            menu->addSeparator();
    }
    // What the focused widget can do may change without a signal that refresh() listens to, so the
    // items are checked again whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &AppCommands::refreshEdit);
    connect(add(menu, QStringLiteral("undoRowChange"), QStringLiteral("Undo Row Change…"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)),
            &QAction::triggered, this, [this] {
                if (TabModel *tab = m_selection.activeTab(); isTableTab(tab))
                    tab->requestUndo();
            });
}

void AppCommands::buildView(QMenu *menu)
{
    // The toggles below are added without a title, which refresh() fills in before the constructor
    // returns. Each reads the current value when clicked, so the menu has no state of its own to
    // fall out of step.
    AppModel &app = m_selection.app();
    connect(add(menu, QStringLiteral("toggleConnections"), QString()), &QAction::triggered, this,
            [&app] { app.setShowConnections(!app.showConnections()); });
    connect(add(menu, QStringLiteral("toggleTables"), QString(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S)),
            &QAction::triggered, this, [&app] { app.toggleSidePane(SidePaneKind::tables); });
    menu->addSeparator();
    connect(add(menu, QStringLiteral("toggleBottom"), QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)),
            &QAction::triggered, this, [&app] { app.setShowBottom(!app.showBottom()); });
    connect(add(menu, QStringLiteral("toggleInspector"), QString(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)),
            &QAction::triggered, this, [&app] { app.toggleSidePane(SidePaneKind::inspector); });
    connect(add(menu, QStringLiteral("toggleRowNumbers"), QString()), &QAction::triggered, this,
            [&app] { app.setShowRowNumbers(!app.showRowNumbers()); });

    QMenu *heights = menu->addMenu(QStringLiteral("Row Height"));
    heights->setObjectName(QStringLiteral("rowHeight"));
    m_rowHeights = new QActionGroup(this);
    m_rowHeights->setExclusive(true);
    for (const auto &[title, height] :
         {std::pair{QStringLiteral("Compact"), GridRowHeight::kCompact}, std::pair{QStringLiteral("Regular"), GridRowHeight::kRegular},
          std::pair{QStringLiteral("Spacious"), GridRowHeight::kSpacious}}) {
        QAction *choice = heights->addAction(title);
        choice->setObjectName(QStringLiteral("rowHeight") + title);
        choice->setCheckable(true);
        // The height is stored with the choice, so refresh() can find the one to check by
        // comparing values.
        choice->setData(height);
        m_rowHeights->addAction(choice);
        m_actions.insert(choice->objectName(), choice);
        // A click only sets the shared value. The check mark follows through changed() and
        // refresh(), which also covers a height set from elsewhere.
        connect(choice, &QAction::triggered, this, [height] { GridRowHeight::instance().setValue(height); });
    }
    connect(&GridRowHeight::instance(), &GridRowHeight::changed, this, &AppCommands::refresh);

    connect(add(menu, QStringLiteral("aiAssistant"), QStringLiteral("AI Assistant"), QKeySequence(Qt::CTRL | Qt::Key_K)),
            &QAction::triggered, this, [&app] {
                // The mode is set before the pane is shown, so it comes up on the assistant and
                // not on its previous mode. Unlike the toggles, choosing this again leaves the
                // pane open.
                app.setInspectorMode(InspectorMode::ai);
                app.showSidePane(SidePaneKind::inspector);
            });
    connect(add(menu, QStringLiteral("activity"), QStringLiteral("Activity"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)),
            &QAction::triggered, this, [&app] {
                // Same order as for the assistant: choose the content, then show the panel.
                app.setBottomMode(BottomMode::activity);
                app.setShowBottom(true);
            });
    connect(add(menu, QStringLiteral("history"), QStringLiteral("History"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y)),
            &QAction::triggered, this, [&app] {
                app.setBottomMode(BottomMode::history);
                app.setShowBottom(true);
            });
}

void AppCommands::buildQuery(QMenu *menu)
{
    AppModel &app = m_selection.app();
    connect(add(menu, QStringLiteral("runCurrent"), QStringLiteral("Run Current Statement"),
                QKeySequence(Qt::CTRL | Qt::Key_Return)),
            &QAction::triggered, this, [this] {
                // Running statements makes sense for query tabs only; refresh() uses the same
                // condition to enable this item.
                if (TabModel *tab = m_selection.activeTab(); tab && !isTableTab(tab))
                    tab->runCurrentStatement();
            });
    connect(add(menu, QStringLiteral("runOrRefresh"), QString(), QKeySequence(Qt::CTRL | Qt::Key_R)),
            &QAction::triggered, this, [this] {
                TabModel *tab = m_selection.activeTab();
                if (!tab)
                    return;
                // One key serves both kinds of tab: a table is loaded again, while a query tab
                // runs its selection or script. The title set in refresh() follows the same
                // distinction.
                if (isTableTab(tab))
                    tab->reload();
                else
                    tab->runSelectionOrScript();
            });
    connect(add(menu, QStringLiteral("runScript"), QStringLiteral("Run Whole Script"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)),
            &QAction::triggered, this, [this] {
                if (TabModel *tab = m_selection.activeTab(); tab && !isTableTab(tab))
                    tab->runScript();
            });
    connect(add(menu, QStringLiteral("explainAnalyze"), QStringLiteral("Explain Analyze"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)),
            &QAction::triggered, this, [this] {
                if (TabModel *tab = m_selection.activeTab(); tab && !isTableTab(tab))
                    tab->explainCurrent(true);
            });
    menu->addSeparator();
    connect(add(menu, QStringLiteral("cancelRunning"), QStringLiteral("Cancel Running Statement"),
                QKeySequence(Qt::CTRL | Qt::Key_Period)),
            &QAction::triggered, this, [this] {
                if (TabModel *tab = m_selection.activeTab())
                    tab->session()->cancel(tab);
            });
    connect(add(menu, QStringLiteral("formatSQL"), QStringLiteral("Format SQL"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)),
            &QAction::triggered, this, &AppCommands::formatSQL);
    connect(add(menu, QStringLiteral("saveOrApply"), QString(), QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, [this, &app] {
                TabModel *tab = m_selection.activeTab();
                if (!tab)
                    return;
                // A value still being typed in a cell is not staged yet, so its commit travels
                // with the request. In a query tab the same key brings up the prompt for saving
                // the query.
                if (isTableTab(tab))
                    tab->requestApply(focusedTableEditCommit());
                else
                    app.setSaveQueryPrompt(true);
            });
    menu->addSeparator();
    connect(add(menu, QStringLiteral("reloadTable"), QStringLiteral("Reload Table"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)),
            &QAction::triggered, this, [this] {
                if (TabModel *tab = m_selection.activeTab(); isTableTab(tab))
                    tab->reload();
            });
    connect(add(menu, QStringLiteral("refreshSchema"), QStringLiteral("Refresh Schema"), QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, [this] {
                // This item stays enabled even without a session, so it is this check that makes
                // it do nothing then.
                if (Session *session = m_selection.session())
                    session->refreshSchema();
            });
}

void AppCommands::buildConnection(QMenu *menu)
{
    AppModel &app = m_selection.app();
    connect(add(menu, QStringLiteral("connect"), QStringLiteral("Connect"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)),
            &QAction::triggered, this, [&app] {
                // Starts from the selected id, since there may be no selection at all.
                const std::optional<QUuid> id = app.selectedConnectionID();
                if (!id)
                    return;
                app.setSelectedConnectionID(id);
                if (Session *session = app.session(*id))
                    session->connect();
            });
    connect(add(menu, QStringLiteral("disconnect"), QStringLiteral("Disconnect")), &QAction::triggered, this, [this] {
        if (Session *session = m_selection.session())
            disconnectAsking(&m_window, *session);
    });
    connect(add(menu, QStringLiteral("editConnection"), QStringLiteral("Edit Connection…")), &QAction::triggered, this,
            [this, &app] {
                if (Session *session = m_selection.session())
                    app.setEditingConfig(session->config());
            });
}

void AppCommands::buildHelp(QMenu *menu)
{
    AppModel &app = m_selection.app();
    connect(add(menu, QStringLiteral("exportDiagnostics"), QStringLiteral("Export Diagnostics…")), &QAction::triggered,
            this, [&app] { exportDiagnostics(app); });
    connect(add(menu, QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…")), &QAction::triggered, this,
            [this] { m_updater.checkForUpdates(); });
    menu->addSeparator();
    connect(add(menu, QStringLiteral("about"), QStringLiteral("About Tovarin")), &QAction::triggered, this, [this] {
        // The window is the parent, and the box deletes itself once closed. open() returns at
        // once, so a box on the stack would be gone before anyone saw it.
        auto *about = new AboutBox(&m_window);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    });
}

void AppCommands::refreshEdit()
{
    // Runs at the end of each refresh() and again just before the Edit menu opens.
    for (const auto &[action, command] : std::as_const(m_editActions))
        action->setEnabled(canEdit(m_editTarget, command));
}

void AppCommands::formatSQL()
{
    if (TabModel *tab = m_selection.activeTab())
        tab->formatSQL();
}

// Recomputes everything from the current state, so the signals leading here need not say what
// changed, and extra calls do no harm beyond the work. Every key used below must already be in the
// map, because set() uses the action it finds directly.
void AppCommands::refresh()
{
    AppModel &app = m_selection.app();
    Session *session = m_selection.session();
    TabModel *tab = m_selection.activeTab();
    const bool table = isTableTab(tab);
    const bool queryTab = tab && !table;
    // Lets an unfinished cell edit count as a change, so Apply Changes… is available before the
    // first edit is staged. This is why a change of focus has to trigger a refresh.
    const bool commitPending = bool(focusedTableEditCommit());
    const auto set = [this](const QString &key, bool enabled, const QString &title = {}) {
        QAction *item = m_actions.value(key);
        item->setEnabled(enabled);
        // An empty title means the item keeps its fixed text.
        if (!title.isEmpty())
            item->setText(title);
    };

    set(QStringLiteral("newQueryTab"), session != nullptr);
    set(QStringLiteral("queryPad"), session != nullptr);
    set(QStringLiteral("closeTab"), tab != nullptr);
    set(QStringLiteral("undoRowChange"), table && tab->canUndo());

    set(QStringLiteral("toggleConnections"), true, toggleTitle(app.showConnections(), QStringLiteral("Connections")));
    set(QStringLiteral("toggleTables"), true, toggleTitle(app.sidePaneVisible(SidePaneKind::tables), QStringLiteral("Tables")));
    set(QStringLiteral("toggleBottom"), true, toggleTitle(app.showBottom(), QStringLiteral("Bottom Panel")));
    set(QStringLiteral("toggleInspector"), true, toggleTitle(app.sidePaneVisible(SidePaneKind::inspector), QStringLiteral("Inspector")));
    set(QStringLiteral("toggleRowNumbers"), true, toggleTitle(app.showRowNumbers(), QStringLiteral("Row Numbers")));
    // Each choice is compared with the shared value, so the check mark shows the height in use and
    // not the last click.
    const int height = GridRowHeight::instance().value();
    for (QAction *choice : m_rowHeights->actions())
        choice->setChecked(choice->data().toInt() == height);

    set(QStringLiteral("runCurrent"), queryTab);
    set(QStringLiteral("runOrRefresh"), tab != nullptr,
        table ? QStringLiteral("Refresh Table") : QStringLiteral("Run Selection or Script"));
    set(QStringLiteral("runScript"), queryTab);
    set(QStringLiteral("explainAnalyze"), queryTab);
    set(QStringLiteral("cancelRunning"), session && !session->running().isEmpty());
    set(QStringLiteral("formatSQL"), tab && tab->canFormatSQL());

    // A query tab can be saved whenever there is a session. A table tab must be editable, not
    // loading and not already showing its apply request; then either kind of change is enough.
    // With 0 staged edits and a cell being typed the result is true; with 0 staged and no such
    // cell it is false.
    bool canSaveOrApply = false;
    if (session && tab) {
        if (!table)
            canSaveOrApply = true;
        else if (tab->isEditable() && !tab->loading() && !tab->showApply())
            canSaveOrApply = tab->pending().count() > 0 || commitPending;
    }
    set(QStringLiteral("saveOrApply"), canSaveOrApply, table ? QStringLiteral("Apply Changes…") : QStringLiteral("Save Query…"));
    set(QStringLiteral("reloadTable"), table);
    set(QStringLiteral("refreshSchema"), true);

    // With a session, exactly one of Connect and Disconnect is enabled; without one, both are off.
    const bool live = session && WorkspaceView::isLive(*session);
    set(QStringLiteral("connect"), session && !live);
    set(QStringLiteral("disconnect"), live);
    set(QStringLiteral("editConnection"), session != nullptr);
    set(QStringLiteral("checkForUpdates"), m_updater.canCheckForUpdates());
    // The standard Edit items depend on the focused widget, not on the session or tab, so they are
    // worked out separately.
    refreshEdit();
}

// Before a shortcut fires, Qt offers the key to the focused widget as a ShortcutOverride, and a
// widget that accepts it keeps the key. This filter steps in first for keys of enabled window-wide
// commands, so Ctrl+K, say, opens the assistant even from a text field with its own use for that
// key.
bool AppCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Dialogs and other top-level windows are their own window(), so their keys pass through
    // untouched.
    if (!widget || widget->window() != &m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Key and modifiers are compared as one value, so Ctrl+Shift+R does not match the command on
    // Ctrl+R.
    const QKeySequence pressed(key->keyCombination());
    // Disabled commands are passed over, which leaves their keys to the focused widget.
    for (QAction *item : std::as_const(m_actions)) {
        // Leaving the override unaccepted hands the key to the enabled command.
        if (item->isEnabled() && item->shortcutContext() == Qt::WindowShortcut && !item->shortcut().isEmpty()
            && item->shortcut() == pressed) {
            // Returning true ends delivery before the widget can accept the event, and the ignored
            // state tells Qt to go on to the shortcut.
            event->ignore();
            return true;
        }
    }
    return false;
}

} // namespace marlox
