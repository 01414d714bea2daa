/*
 * Drives the main window's menu commands through a WindowHarness and checks which are enabled, how
 * they are titled and what they do when pressed. The tests arrange a session and its tabs, let the
 * event loop run so that the commands catch up, then read the QActions or send real key presses to
 * the window. SQLite files made on the spot serve most of them, while the cancel and run-key tests
 * need a PostgreSQL server for statements that last. Shortcuts need an active window, so the tests
 * activate it before sending keys that rely on focus. The Edit menu has its own helpers, because
 * its items are worked out when the menu opens.
 */
#include "WindowHarness.h"

#include "app/AppModel.h"
#include "session/TabModel.h"
#include "support/EventWait.h"
#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "views/shared/TableEditCommit.h"
#include "views/window/AppCommands.h"

#include "views/query/FindBar.h"
#include "views/query/SQLEditor.h"
#include "views/results/GridTable.h"
#include "layoutcheck/LayoutCheck.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// The commands whose enabled state is compared as a whole. The expected strings below name keys in
// this order, so a key added here belongs at the same place in each string that should hold it. A
// key that no string names, such as checkForUpdates, is thereby tested to stay disabled in those
// states.
const QStringList kStateful = {
    QStringLiteral("newQueryTab"),   QStringLiteral("queryPad"),      QStringLiteral("closeTab"),
    QStringLiteral("undoRowChange"), QStringLiteral("runCurrent"),    QStringLiteral("runOrRefresh"),
    QStringLiteral("runScript"),     QStringLiteral("explainAnalyze"), QStringLiteral("cancelRunning"),
    QStringLiteral("formatSQL"),     QStringLiteral("saveOrApply"),   QStringLiteral("reloadTable"),
    QStringLiteral("connect"),       QStringLiteral("disconnect"),    QStringLiteral("editConnection"),
    QStringLiteral("checkForUpdates"),
};

// One string per list makes a failure show both complete sets side by side. An empty list joins to
// an empty string, which is what the test without a session compares with.
QString items(const QStringList &keys)
{
    return keys.join(u' ');
}

// Tests further down count on exactly one row and on the text 'a' in column 1. The view leaves out
// id, so its rows carry nothing that identifies them.
const char *kTableSetup = "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a');"
                          "CREATE VIEW v AS SELECT v FROM t;";

// A line edit that stands for a cell editor holding a typed value.
class FakeCellEditor : public QLineEdit, public TableEditCommitter {
public:
    using QLineEdit::QLineEdit;
    // Counts the call and stages nothing, so a test can tell the request to commit apart from a
    // change that the commit would bring.
    void commitTableEdit() override { ++commits; }
    int commits = 0;
};

// A connected SQLite file with table t (with a key) and view v (without one).
Session *connectedFile(WindowHarness &h, QTemporaryDir &folder, bool readOnly = false)
{
    // The read-only flag goes into the configuration before the session is selected, since the
    // session is made from it.
    ConnectionConfig config = sqliteConfig(makeSqliteFile(folder, QString::fromLatin1(kTableSetup)));
    config.readOnly = readOnly;
    Session *session = h.select(config);
    connectOrFail(session);
    return session;
}

// Opens a table or view and returns once its page is there. The session must be connected already,
// and the caller says whether the name is a view.
TabModel *loadedTable(Session *session, const QString &name, bool isView = false)
{
    TabModel *tab = session->openTable(TableRef{std::nullopt, name, isView});
    // The load runs to its end first; the turn of the event loop after it delivers what the load
    // posted, so that commands read next reflect the loaded page.
    runTask(tab->loadPage(false));
    QCoreApplication::processEvents();
    return tab;
}

} // namespace

// With no connection selected, none of the stateful commands may be enabled, yet the two commands
// with changing titles still need one: they fall back to the query wording.
TEST(AppCommands, NothingSelected)
{
    WindowHarness h;
    EXPECT_EQ(items(enabledCommands(h, kStateful)), QString());
    EXPECT_EQ(h.command(QStringLiteral("runOrRefresh"))->text(), QStringLiteral("Run Selection or Script"));
    EXPECT_EQ(h.command(QStringLiteral("saveOrApply"))->text(), QStringLiteral("Save Query…"));
    // These need neither a session nor a tab, so they stay enabled even in the barest state.
    for (const QString &always : {QStringLiteral("newConnection"), QStringLiteral("openConnection"),
                                  QStringLiteral("refreshSchema"), QStringLiteral("exportDiagnostics"),
                                  QStringLiteral("aiAssistant"), QStringLiteral("toggleTables")})
        EXPECT_TRUE(h.command(always)->isEnabled()) << always.toStdString();
}

// Each case puts a fresh window into one state and compares the full set of enabled commands, so a
// command enabled by mistake fails as surely as one that is missing.
TEST(AppCommands, EnabledItemsAndTitlesPerState)
{
    // `arrange` builds the state, and `enabled` holds the expected keys of kStateful in that
    // list's order, parted by single spaces.
    struct Case {
        const char *name;
        std::function<void(WindowHarness &, QTemporaryDir &)> arrange;
        QString enabled;
        QString runOrRefresh;
        QString saveOrApply;
    };
    // Read neighbouring cases as pairs. Against the table tab without edits, the staged insert
    // adds undoRowChange and saveOrApply, the open cell edit adds saveOrApply alone, and the
    // read-only table and the view add nothing.
    const QList<Case> cases = {
        {"disconnected without tabs",
         [](WindowHarness &h, QTemporaryDir &folder) { h.select(sqliteConfig(makeSqliteFile(folder))); },
         "newQueryTab queryPad connect editConnection", "Run Selection or Script", "Save Query…"},
        {"disconnected with a query tab",
         [](WindowHarness &h, QTemporaryDir &folder) { h.select(sqliteConfig(makeSqliteFile(folder)))->newQueryTab(); },
         "newQueryTab queryPad closeTab runCurrent runOrRefresh runScript explainAnalyze formatSQL saveOrApply connect "
         "editConnection",
         "Run Selection or Script", "Save Query…"},
        {"table tab without edits",
         [](WindowHarness &h, QTemporaryDir &folder) { loadedTable(connectedFile(h, folder), QStringLiteral("t")); },
         "newQueryTab queryPad closeTab runOrRefresh reloadTable disconnect editConnection", "Refresh Table",
         "Apply Changes…"},
        {"table tab with a staged insert",
         [](WindowHarness &h, QTemporaryDir &folder) {
             TabModel *tab = loadedTable(connectedFile(h, folder), QStringLiteral("t"));
             // The new row counts as a staged insert. Clearing the editing cell keeps this case
             // apart from the next one, where an open edit is what enables the command.
             tab->addRow();
             tab->setEditingCell(std::nullopt);
         },
         "newQueryTab queryPad closeTab undoRowChange runOrRefresh saveOrApply reloadTable disconnect editConnection",
         "Refresh Table", "Apply Changes…"},
        {"table tab during a cell edit",
         [](WindowHarness &h, QTemporaryDir &folder) {
             loadedTable(connectedFile(h, folder), QStringLiteral("t"));
             // Nothing is staged here: the focused widget being a TableEditCommitter is enough to
             // enable saveOrApply, while undoRowChange stays off. The window owns the editor as
             // its parent.
             auto *editor = new FakeCellEditor(h.window.get());
             editor->show();
             editor->setFocus();
             // Focus set in an inactive window takes effect only when that window becomes active,
             // hence the activation and the turn of the event loop.
             QApplication::setActiveWindow(h.window.get());
             QCoreApplication::processEvents();
         },
         "newQueryTab queryPad closeTab runOrRefresh saveOrApply reloadTable disconnect editConnection", "Refresh Table",
         "Apply Changes…"},
        {"table tab of a read-only connection",
         [](WindowHarness &h, QTemporaryDir &folder) { loadedTable(connectedFile(h, folder, true), QStringLiteral("t")); },
         "newQueryTab queryPad closeTab runOrRefresh reloadTable disconnect editConnection", "Refresh Table",
         "Apply Changes…"},
        {"view without a row identifier",
         [](WindowHarness &h, QTemporaryDir &folder) {
             // The flag opens v as a view. Without a key its rows cannot be addressed for a
             // change, so the expected set equals that of an unedited table.
             loadedTable(connectedFile(h, folder), QStringLiteral("v"), true);
         },
         "newQueryTab queryPad closeTab runOrRefresh reloadTable disconnect editConnection", "Refresh Table",
         "Apply Changes…"},
        {"MongoDB query tab",
         [](WindowHarness &h, QTemporaryDir &) {
             // The expected set still holds connect, so no server has to answer for this case. It
             // differs from the disconnected SQLite query tab by formatSQL alone, which is missing
             // here.
             ConnectionConfig config(QStringLiteral("docs"), DatabaseKind::mongo);
             config.host = QStringLiteral("127.0.0.1");
             h.select(config)->newQueryTab(QStringLiteral("db.items.find({order: 1}).limit(5)"));
         },
         "newQueryTab queryPad closeTab runCurrent runOrRefresh runScript explainAnalyze saveOrApply connect "
         "editConnection",
         "Run Selection or Script", "Save Query…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window and folder for every case keep tabs, staged rows and focus from reaching
        // the next one.
        WindowHarness h;
        QTemporaryDir folder;
        c.arrange(h, folder);
        // Commands may follow a state change only after posted events have run, so they are read
        // after this turn of the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(items(enabledCommands(h, kStateful)), c.enabled);
        EXPECT_EQ(h.command(QStringLiteral("runOrRefresh"))->text(), c.runOrRefresh);
        EXPECT_EQ(h.command(QStringLiteral("saveOrApply"))->text(), c.saveOrApply);
    }
}

// Cancel is enabled by a running statement anywhere in the session, even when another tab is in
// front, and goes off again once that statement has ended.
TEST(AppCommands, RunningStatementEnablesCancel)
{
    const std::optional<PostgresServer> pg = postgresServer();
    // The lines after this dereference pg, so the test cannot go on without a server.
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    Session *session = h.selectConnected(*pg);
    TabModel *sleeping = session->newQueryTab(QStringLiteral("SELECT pg_sleep(30)"));
    Started<void> run(sleeping->runCurrentStatement());
    // The run starts asynchronously; without this wait the command could be read before the
    // session knows of the statement.
    ASSERT_TRUE(waitUntil([&] { return !session->running().isEmpty(); }));
    session->newQueryTab(); // another tab active: cancel stays enabled for the session
    EXPECT_TRUE(h.command(QStringLiteral("cancelRunning"))->isEnabled());
    // Ctrl+Period cancels the statement of the active tab, so the sleeping tab has to be in front
    // again before the key is pressed.
    session->setSelectedTabID(sleeping->id());
    QTest::keyClick(h.window.get(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return run.done(); }));
    EXPECT_FALSE(h.command(QStringLiteral("cancelRunning"))->isEnabled());
}

// Keys and menu items always reach their command: Ctrl+Return pressed right after a
// quick statement ended, within a double click's time, runs it again, as does the menu
// item; a press the state refuses (a run while one runs) is refused, not queued to run
// once the statement is cancelled. The server counts the starts through the sequence the
// statement draws from.
TEST(AppCommands, RunKeysAndMenuItemsAlwaysReachTheirCommand)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    // A connection of its own reads the counter, so that counting neither waits behind the
    // session's statements nor shows up among those it is running.
    const std::unique_ptr<SqlEngine> engine = openPostgresEngine();
    ASSERT_TRUE(engine);
    WindowHarness h;
    Session *session = h.selectConnected(*pg);
    // A unique name keeps test runs that share a server from counting each other's starts.
    const QString sequence = uniqueName(QStringLiteral("runs"));
    ASSERT_EQ(engine->run(QStringLiteral("CREATE SEQUENCE ") + sequence).error, QString());
    // The guard drops the sequence on every way out, a failed ASSERT included. It is declared
    // after the engine, so the engine still exists when the guard runs.
    const auto dropSequence = qScopeGuard([&] { engine->run(QStringLiteral("DROP SEQUENCE ") + sequence); });
    const auto starts = [&] {
        // A new sequence already reports last_value 1 with is_called false, which the CASE turns
        // into 0; after the first nextval it is 1 with is_called true. PostgreSQL never rolls
        // nextval back, so a statement cancelled later still counts as a start.
        return engine->run(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM ") + sequence)
            .rows.value(0).value(0).value_or(QString()).toLongLong();
    };
    const auto runKey = [&] { QTest::keyClick(h.window.get(), Qt::Key_Return, Qt::ControlModifier); };
    const auto runItem = [&] { h.command(QStringLiteral("runCurrent"))->trigger(); };

    // A statement of a few milliseconds, pressed again as soon as it ends.
    TabModel *quick = session->newQueryTab(QStringLiteral("SELECT nextval('%1')").arg(sequence));
    runKey();
    // Both conditions are needed: the count rises while the statement is still running, and a key
    // pressed then would rightly be refused.
    ASSERT_TRUE(waitUntil([&] { return starts() == 1 && !quick->isRunning(); }));
    runKey();
    EXPECT_TRUE(waitUntil([&] { return starts() == 2 && !quick->isRunning(); })) << "the key right after the run";
    // The third start comes through the menu item, so the key and the item are each tried straight
    // after a finished run.
    runItem();
    EXPECT_TRUE(waitUntil([&] { return starts() == 3 && !quick->isRunning(); })) << "the menu item right after the run";

    // While a statement runs, more presses are refused; cancelled, it leaves none queued.
    TabModel *slow = session->newQueryTab(QStringLiteral("SELECT nextval('%1'), pg_sleep(30)").arg(sequence));
    runKey();
    ASSERT_TRUE(waitUntil([&] { return !session->running().isEmpty(); }));
    // Six presses 40 ms apart: 0, 2 and 4 use the key, 1, 3 and 5 the menu item. All of them fall
    // within the 30 seconds of the sleeping statement.
    for (int press = 0; press < 6; ++press) {
        QTest::qWait(40);
        press % 2 ? runItem() : runKey();
    }
    QTest::keyClick(h.window.get(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !slow->isRunning(); }));
    // A run that had been held back would start after the cancel. Waiting out the double-click
    // interval and half a second more gives it time to show.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 500);
    EXPECT_FALSE(slow->isRunning());
    EXPECT_TRUE(session->running().isEmpty());
    // Three quick runs and the slow one make 4. Any of the six refused presses that had run after
    // all would have raised the number.
    EXPECT_EQ(starts(), 4);
}

// The window's shortcuts come before the editing keys of a focused line edit, which would
// otherwise consume some of the same combinations.
TEST(AppCommands, ShortcutsWinOverATextFieldThatWouldTakeTheKey)
{
    WindowHarness h;
    auto *field = new QLineEdit(QStringLiteral("keep this text"), h.window.get());
    field->show();
    QApplication::setActiveWindow(h.window.get());
    field->setFocus();
    // With the cursor at the start, a deletion to the end of the line would empty the field, so
    // the text check below cannot miss it.
    field->setCursorPosition(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());

    // Ctrl+K would delete to the end of the line in a line edit.
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("keep this text"));
    // An unchanged text could also mean that the key went nowhere; the inspector opening in its AI
    // mode shows that the command received it.
    EXPECT_TRUE(h.app->showInspector());
    EXPECT_EQ(h.app->inspectorMode(), InspectorMode::ai);

    // The bottom panel is shown in a new window, so one press of its toggle has to hide it, again
    // with the focus in the text field.
    QTest::keyClick(field, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(h.app->showBottom());
}

// Ctrl+S while a cell is being edited must first ask the focused editor to commit, since a typed
// value is not yet part of the staged changes.
TEST(AppCommands, ApplyDuringACellEditCommitsTheTypedValueFirst)
{
    WindowHarness h;
    QTemporaryDir folder;
    TabModel *tab = loadedTable(connectedFile(h, folder), QStringLiteral("t"));
    auto *editor = new FakeCellEditor(h.window.get());
    editor->show();
    QApplication::setActiveWindow(h.window.get());
    editor->setFocus();
    QCoreApplication::processEvents();
    // The command has to be enabled although nothing is staged, or the key below would be ignored.
    ASSERT_TRUE(h.command(QStringLiteral("saveOrApply"))->isEnabled());
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    // Exactly one commit: a second call would hand over the same typed value twice.
    EXPECT_EQ(editor->commits, 1);
    EXPECT_FALSE(tab->showApply()) << "the commit staged nothing, so nothing to confirm";
}

// The titles and check marks of the view commands follow the model's flags, whether a command or a
// setter changed them.
TEST(AppCommands, ViewTogglesTitlesFollowTheFlags)
{
    WindowHarness h;
    // The same QAction is read before and after the trigger, so its text has to change in place.
    QAction *bottom = h.command(QStringLiteral("toggleBottom"));
    EXPECT_EQ(bottom->text(), QStringLiteral("Hide Bottom Panel"));
    bottom->trigger();
    EXPECT_FALSE(h.app->showBottom());
    EXPECT_EQ(bottom->text(), QStringLiteral("Show Bottom Panel"));

    // The inspector is already open, in another mode. The AI command must then switch the mode and
    // not close the panel as a plain toggle would.
    h.app->setShowInspector(true); // cell mode
    h.command(QStringLiteral("aiAssistant"))->trigger();
    EXPECT_TRUE(h.app->showInspector());
    EXPECT_EQ(h.app->inspectorMode(), InspectorMode::ai);
    EXPECT_EQ(h.command(QStringLiteral("toggleInspector"))->text(), QStringLiteral("Hide Inspector"));

    // The panel was hidden above, so choosing history has to set its mode and bring it back into
    // view.
    h.command(QStringLiteral("history"))->trigger();
    EXPECT_EQ(h.app->bottomMode(), BottomMode::history);
    EXPECT_TRUE(h.app->showBottom());

    h.command(QStringLiteral("rowHeightSpacious"))->trigger();
    // The row heights exclude one another: checking one has to uncheck the other. The last trigger
    // leaves the compact height chosen.
    EXPECT_TRUE(h.command(QStringLiteral("rowHeightSpacious"))->isChecked());
    EXPECT_FALSE(h.command(QStringLiteral("rowHeightCompact"))->isChecked());
    h.command(QStringLiteral("rowHeightCompact"))->trigger();
}

TEST(AppCommands, FormatSQLRewritesQueryTabsButNeverMongoText)
{
    WindowHarness h;
    QTemporaryDir folder;
    TabModel *tab = h.select(sqliteConfig(makeSqliteFile(folder)))->newQueryTab(QStringLiteral("select 1 from t"));
    h.command(QStringLiteral("formatSQL"))->trigger();
    // Only a difference is expected, so the exact layout the formatter produces can change without
    // breaking this test.
    EXPECT_NE(tab->state().sql, QStringLiteral("select 1 from t"));

    ConnectionConfig mongo(QStringLiteral("docs"), DatabaseKind::mongo);
    // The field name order is also an SQL keyword. A formatter that changed its case would make
    // the query read another field, because MongoDB's field names are case-sensitive.
    const QString shell = QStringLiteral("db.items.find({order: 1}).limit(5)");
    TabModel *mongoTab = h.select(mongo)->newQueryTab(shell);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.command(QStringLiteral("formatSQL"))->isEnabled());
    // The disabled menu item is one half; the shortcut is pressed as well, to show that it does
    // not get round the disabled state.
    QApplication::setActiveWindow(h.window.get());
    QTest::keyClick(h.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(mongoTab->state().sql, shell);
}

// The entry is shown under its title but cannot be chosen. The test also pins the end of the first
// menu.
TEST(AppCommands, CheckForUpdatesStaysDisabled)
{
    WindowHarness h;
    EXPECT_EQ(h.command(QStringLiteral("checkForUpdates"))->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(h.command(QStringLiteral("checkForUpdates"))->isEnabled());
    const QList<QAction *> file = h.window->commands().menus().first()->actions();
    // Counted from the end, so entries added further up do not disturb the check: size() - 2 is
    // Settings…, the last one is Quit.
    EXPECT_EQ(file.at(file.size() - 2)->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(file.last()->text(), QStringLiteral("Quit"));
}

// Each key is pressed once in a known state, and the number of tabs and the connection afterwards
// tell whether its command ran.
TEST(AppCommands, ShortcutsActOnlyWhileTheirCommandIsEnabled)
{
    struct Case {
        const char *name;
        bool connected;
        int tabsBefore;
        QKeyCombination key;
        int tabsAfter;
        bool connectedAfter;
    };
    // Ctrl+W shows the pattern: with one tab it goes from 1 to 0, with none the count stays 0.
    // Ctrl+Shift+K likewise connects a disconnected session but leaves a connected one as it is.
    const QList<Case> cases = {
        {"Close Tab without tabs", false, 0, Qt::CTRL | Qt::Key_W, 0, false},
        {"New Query Tab", false, 0, Qt::CTRL | Qt::Key_T, 1, false},
        {"Close Tab", false, 1, Qt::CTRL | Qt::Key_W, 0, false},
        {"Run on a table-less, disconnected session", false, 0, Qt::CTRL | Qt::Key_R, 0, false},
        {"Connect while disconnected", false, 0, Qt::CTRL | Qt::SHIFT | Qt::Key_K, 0, true},
        {"Connect while connected keeps the connection", true, 0, Qt::CTRL | Qt::SHIFT | Qt::Key_K, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        QTemporaryDir folder;
        Session *session = h.select(sqliteConfig(makeSqliteFile(folder)));
        // An automatic connect would spoil the cases that expect a disconnected session, and would
        // let the Connect case pass without its key.
        session->cancelAutoConnect();
        if (c.connected)
            connectOrFail(session);
        // Kept to compare afterwards: being connected at the end does not show whether it is still
        // the same connection.
        const auto connection = session->connection();
        for (int i = 0; i < c.tabsBefore; ++i)
            session->newQueryTab();
        QApplication::setActiveWindow(h.window.get());
        QCoreApplication::processEvents();

        QTest::keyClick(h.window.get(), c.key.key(), c.key.keyboardModifiers());
        // Only a case that goes from disconnected to connected has something to wait for.
        if (c.connectedAfter && !c.connected) {
            ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::connected); }));
        }
        // The other cases expect nothing to happen, so they allow 50 ms in which an unwanted
        // effect could appear.
        pumpEvents(50);
        EXPECT_EQ(session->tabs().size(), c.tabsAfter);
        EXPECT_EQ(session->state().is(SessionState::connected), c.connectedAfter);
        if (c.connected) {
            EXPECT_EQ(session->connection(), connection) << "a disabled Connect opened nothing new";
        }
    }
}

// Two statements share one session. Cancel has to pick the one of the active tab, whether it is
// executing or still waiting.
TEST(AppCommands, CancelStopsOnlyTheActiveTabsStatement)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    WindowHarness h;
    Session *session = h.selectConnected(*pg);
    TabModel *first = session->newQueryTab(QStringLiteral("SELECT pg_sleep(30)"));
    TabModel *second = session->newQueryTab(QStringLiteral("SELECT pg_sleep(30)"));
    Started<void> firstRun(first->runCurrentStatement());
    // The second run starts only after the first is listed, which fixes their order: the first
    // executes and the second waits.
    ASSERT_TRUE(waitUntil([&] { return session->running().size() == 1; }));
    Started<void> secondRun(second->runCurrentStatement());
    ASSERT_TRUE(waitUntil([&] { return session->running().size() == 2; }));
    QApplication::setActiveWindow(h.window.get());

    // The first tab's statement executes; the second waits its turn behind it. Cancelling
    // the waiting one leaves the executing one alone.
    session->setSelectedTabID(second->id());
    QCoreApplication::processEvents();
    QTest::keyClick(h.window.get(), Qt::Key_Period, Qt::ControlModifier);
    // Half a second for a wrongly sent cancel to reach the server and end the first run. Nothing
    // is claimed about the second run yet.
    pumpEvents(500);
    EXPECT_FALSE(firstRun.done()) << "cancelling a waiting statement stopped the executing one";

    session->setSelectedTabID(first->id());
    QCoreApplication::processEvents();
    QTest::keyClick(h.window.get(), Qt::Key_Period, Qt::ControlModifier);
    // The limit of 5 seconds is the point: had the cancelled second statement still been executed,
    // its sleep of 30 seconds would overrun it.
    ASSERT_TRUE(waitUntil([&] { return firstRun.done() && secondRun.done(); }, 5000))
        << "the dropped statement ends when its turn comes, without running 30 s";
    EXPECT_TRUE(session->running().isEmpty());
}

namespace {

// The titles of a menu's items, separators as "|".
QStringList menuTitles(QMenu *menu)
{
    QStringList titles;
    for (QAction *item : menu->actions())
        titles.append(item->isSeparator() ? QStringLiteral("|") : item->text());
    return titles;
}

// Finds a menu by its object name, not by its visible title, and returns null when none has that
// name.
QMenu *menuTitled(WindowHarness &h, const QString &name)
{
    for (QMenu *menu : h.window->commands().menus()) {
        if (menu->objectName() == name)
            return menu;
    }
    return nullptr;
}

// The Edit items enabled for the focused widget, as the menu shows them when it opens.
QStringList enabledEditItems(WindowHarness &h)
{
    QMenu *edit = menuTitled(h, QStringLiteral("Edit"));
    // The menu never opens on screen in a test, so the signal is sent by hand. Without it the
    // items would keep the state they had for an earlier focus.
    Q_EMIT edit->aboutToShow();
    QStringList enabled;
    for (QAction *item : edit->actions()) {
        if (!item->isSeparator() && item->isEnabled())
            enabled.append(item->text());
    }
    return enabled;
}

// Chooses an Edit item as a user does: the menu opens (its items follow the focused
// widget), then the item is triggered.
void choose(WindowHarness &h, const char *key)
{
    // Called for its effect, the list is dropped. An action still disabled from an earlier focus
    // would ignore the trigger.
    enabledEditItems(h);
    h.command(QString::fromLatin1(key))->trigger();
}

} // namespace

// The Edit menu holds the desktop's standard group, with the desktop's keys, before
// Undo Row Change…; each item acts on the focused widget and is enabled by what it can do.
TEST(AppCommands, EditMenuActsOnTheFocusedWidget)
{
    WindowHarness h;
    QMenu *edit = menuTitled(h, QStringLiteral("Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(menuTitles(edit), (QStringList{"Undo", "Redo", "|", "Cut", "Copy", "Paste", "Delete", "|", "Select All",
                                             "|", "Find…", "|", "Undo Row Change…"}));
    const struct {
        const char *key;
        QKeySequence::StandardKey shortcut;
    } keys[] = {{"undo", QKeySequence::Undo},   {"redo", QKeySequence::Redo},   {"cut", QKeySequence::Cut},
                {"copy", QKeySequence::Copy},   {"paste", QKeySequence::Paste}, {"delete", QKeySequence::Delete},
                {"selectAll", QKeySequence::SelectAll}, {"find", QKeySequence::Find}};
    for (const auto &k : keys) {
        QAction *item = h.command(QString::fromLatin1(k.key));
        ASSERT_NE(item, nullptr) << k.key;
        // A standard key can have several bindings on a platform; the one compared is the first,
        // which is also what QKeySequence makes of a StandardKey.
        EXPECT_EQ(item->shortcut(), QKeySequence(k.shortcut)) << k.key;
    }

    auto *field = new QLineEdit(QStringLiteral("some text"), h.window.get());
    field->show();
    QApplication::setActiveWindow(h.window.get());
    field->setFocus();
    // With no selection, Cut, Copy and Delete have nothing to act on, and without an edit neither
    // Undo nor Redo has a step to offer.
    field->deselect();
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(enabledEditItems(h), (QStringList{"Paste", "Select All"}));
    choose(h, "selectAll");
    EXPECT_EQ(field->selectedText(), QStringLiteral("some text"));
    EXPECT_EQ(enabledEditItems(h), (QStringList{"Cut", "Copy", "Paste", "Delete", "Select All"}));
    choose(h, "cut");
    EXPECT_EQ(field->text(), QString());
    // The empty field alone would also fit a plain deletion; the clipboard shows that the text was
    // cut.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("some text"));
    choose(h, "undo");
    EXPECT_EQ(field->text(), QStringLiteral("some text"));
    // Redo appears only now, since the undone cut is the first step that can be repeated.
    EXPECT_TRUE(enabledEditItems(h).contains(QStringLiteral("Redo")));

    // A password is never copied out of its field.
    field->setEchoMode(QLineEdit::Password);
    // The text is selected, so the password echo mode is the only thing left that can keep Copy
    // off.
    field->selectAll();
    EXPECT_FALSE(enabledEditItems(h).contains(QStringLiteral("Copy")));
}

// The grid copies its rows and the SQL editor opens its find bar through the menu, while
// their own keys (Ctrl+C in the grid, Ctrl+Z in the editor) still reach them: the items'
// keys are no second shortcut that would make Qt drop them as ambiguous.
TEST(AppCommands, EditMenuReachesTheGridAndTheEditorWithoutTakingTheirKeys)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = connectedFile(h, folder);
    loadedTable(session, QStringLiteral("t"));
    QApplication::setActiveWindow(h.window.get());
    auto *grid = h.window->findChild<GridTable *>();
    // The single row has to be on screen before visualRect() can give a place to click.
    ASSERT_TRUE(waitUntil([&] { return grid && grid->isVisible() && grid->model()->rowCount() == 1; }));
    grid->setFocus();
    // Index (0, 1) is column v of the only row, which is why the clipboard must hold "a" below.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(enabledEditItems(h), (QStringList{"Copy", "Delete", "Select All"})) << "Delete as the table's Delete";
    // Emptied before each copy, so that text left by an earlier one cannot satisfy the wait.
    QGuiApplication::clipboard()->clear();
    choose(h, "copy");
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("a"); }))
        << QGuiApplication::clipboard()->text().toStdString();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("a"); }))
        << "Ctrl+C in the grid";
    // Taken now, because opening the query tab below changes the active tab.
    TabModel *table = session->activeTab();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(enabledEditItems(h).contains(QStringLiteral("Delete"))) << "every row selected";
    choose(h, "delete");
    // Delete stages the one row for deletion; the count is that of pending deletes, not of rows
    // gone from the database.
    EXPECT_EQ(table->pending().deletes.size(), 1);

    session->newQueryTab(QStringLiteral("SELECT 1"));
    auto *editor = h.window->findChild<SQLEditor *>();
    // The editor may appear only after the tab has been opened, so the search is repeated in every
    // round of the wait.
    ASSERT_TRUE(waitUntil([&] { return (editor = h.window->findChild<SQLEditor *>()) && editor->isVisible(); }));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" + 2"));
    ASSERT_EQ(editor->sql(), QStringLiteral("SELECT 1 + 2"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    // Whether one undo step takes back a character or the whole typed piece is left open; any
    // change shows that the key arrived.
    EXPECT_NE(editor->sql(), QStringLiteral("SELECT 1 + 2")) << "Ctrl+Z in the editor";
    EXPECT_TRUE(enabledEditItems(h).contains(QStringLiteral("Find…")));
    auto *findBar = h.window->findChild<FindBar *>();
    ASSERT_NE(findBar, nullptr);
    // The find bar exists hidden beforehand, so it is its visibility, not its existence, that
    // proves the command worked.
    EXPECT_FALSE(findBar->isVisible());
    choose(h, "find");
    EXPECT_TRUE(findBar->isVisible());
}

// Text the editor loads (a saved query opened, a tab restored or shown again, a long
// script arriving in parts) is no edit the user made: Undo is not offered on it, Ctrl+Z
// leaves it whole, and undoing what the user typed stops at it.
TEST(AppCommands, UndoNeverEmptiesATabsLoadedText)
{
    WindowHarness h;
    QTemporaryDir folder;
    Session *session = connectedFile(h, folder);
    QApplication::setActiveWindow(h.window.get());
    QString script;
    // Lines from SELECT 0; to SELECT 19999; make a text long enough for the case that loads in
    // parts.
    for (int line = 0; line < 20'000; ++line)
        script += QStringLiteral("SELECT %1;\n").arg(line);
    // `showAgain` leaves the tab for a new one and comes back, so that the editor has to present
    // the text a second time.
    const struct {
        const char *name;
        QString text;
        bool showAgain;
    } cases[] = {
        {"a saved query opened", QStringLiteral("SELECT title FROM books"), false},
        {"a tab shown again", QStringLiteral("SELECT 2"), true},
        {"a script loaded in parts", script, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TabModel *tab = session->newQueryTab(c.text, QStringLiteral("Saved"));
        if (c.showAgain) {
            session->newQueryTab();
            QCoreApplication::processEvents();
            session->setSelectedTabID(tab->id());
        }
        SQLEditor *editor = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The session is shared by all cases and its tabs pile up, so the editor is picked by
            // being visible. The wait also demands the complete text, since an undo pressed during
            // loading would prove nothing.
            for (SQLEditor *each : h.window->findChildren<SQLEditor *>()) {
                if (each->isVisible())
                    editor = each;
            }
            return editor && !editor->isLoading() && editor->sql() == c.text;
        }, 20000));
        editor->setFocus();
        QCoreApplication::processEvents();
        EXPECT_FALSE(enabledEditItems(h).contains(QStringLiteral("Undo")));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        // Both the editor and the tab's own state are checked: a text emptied on screen would
        // otherwise be able to reach the tab unnoticed.
        EXPECT_EQ(editor->sql(), c.text);
        EXPECT_EQ(tab->state().sql, c.text);

        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" -- mine"));
        EXPECT_TRUE(enabledEditItems(h).contains(QStringLiteral("Undo")));
        // The typed piece has 8 characters, so 12 presses are enough even if each undo removes
        // just one. The spare presses would eat into the loaded text if it were on the undo stack.
        for (int press = 0; press < 12; ++press)
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->sql(), c.text) << "undoing the typing stops at the loaded text";
        EXPECT_EQ(tab->state().sql, c.text);
        EXPECT_FALSE(enabledEditItems(h).contains(QStringLiteral("Undo")));
    }
}

// At start the window restores its table tab before the desktop makes it active: the
// keyboard it gave that tab reaches the grid once the window is active, so the Edit menu
// offers the grid's commands without a click into it.
TEST(AppCommands, EditMenuReachesTheGridOfATabOpenedWhileTheWindowWasInactive)
{
    WindowHarness h;
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    // Another window holds the activation while the table opens, which recreates the order of
    // events at program start.
    QApplication::setActiveWindow(&elsewhere);
    QTemporaryDir folder;
    Session *session = connectedFile(h, folder);
    loadedTable(session, QStringLiteral("t"));
    auto *grid = h.window->findChild<GridTable *>();
    ASSERT_TRUE(waitUntil([&] { return grid && grid->isVisible() && grid->model()->rowCount() == 1; }));
    // If the window had become active by itself, the rest would pass without testing the late
    // activation.
    ASSERT_FALSE(h.window->isActiveWindow());

    QApplication::setActiveWindow(h.window.get());
    ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); })) << "the grid has the keyboard";
    // The grid has the keyboard but no selected row yet, so Copy and Delete are still missing;
    // they join once Select All has run.
    EXPECT_EQ(enabledEditItems(h), (QStringList{"Select All"}));
    choose(h, "selectAll");
    EXPECT_EQ(enabledEditItems(h), (QStringList{"Copy", "Delete", "Select All"}));
}

// Help ends with About Tovarin: the name, the version and the license the project
// declares, spelled as the rest of the program spells (Favorite, Color).
TEST(AppCommands, AboutNamesTheVersionAndLicense)
{
    WindowHarness h;
    QMenu *help = menuTitled(h, QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(menuTitles(help).last(), QStringLiteral("About Tovarin"));
    h.command(QStringLiteral("about"))->trigger();
    QDialog *about = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (about = h.window->findChild<QDialog *>(QStringLiteral("aboutBox"))) && about->isVisible(); }));
    // A label that is missing gives an empty text, so the comparison fails with a message and no
    // null pointer is followed.
    const auto text = [about](const char *name) {
        auto *label = about->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(text("name"), QStringLiteral("Tovarin"));
    // Anchored at both ends: three numbers parted by dots and nothing after them, so 1.2.3 passes
    // and 1.2 or 1.2.3-beta does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+$")).match(text("version")).hasMatch())
        << text("version").toStdString();
    EXPECT_EQ(text("license"), QStringLiteral("License: Proprietary"));
    QStringList problems;
    // The layout may need some rounds of events to settle. The list is renewed on each try, so the
    // message names the problems of the last one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(about)).isEmpty(); }, 5000))
        << problems.join(u'\n').toStdString();
    QTest::keyClick(about, Qt::Key_Escape);
    // A dialog that is merely hidden would still be found as a child, so Escape has to lead to its
    // deletion.
    EXPECT_TRUE(waitUntil([&] { return !h.window->findChild<QDialog *>(QStringLiteral("aboutBox")); }));
}
