/*
 * Drives a session through connecting, running, disconnecting and being deleted, with attention to
 * answers that come back too late. Gates hold a test connection at its opening or at its
 * statements, and meanwhile the test disconnects, reconnects or deletes the application model.
 * Once the gate opens, the late work must end without touching the state, log, history or
 * transaction of what came after. Other tests cover the log limit, the history of a run, the
 * countdown before an automatic connect and the cases where a request is refused.
 */
#include "model/TableDesign.h"
#include "session/EditFixture.h"
#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"
#include "support/EventLoopWatchdog.h"
#include "support/EventWait.h"
#include "support/RunTask.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

const QString kTable = QStringLiteral("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2);");

// A connected session whose first connection holds every answer back until `held` opens,
// and the reconnect that replaces it with one that answers at once.
struct HeldFirstConnection {
    // The gate is handed over by address and holds statements only, so connectOrFail still
    // finishes. The opener has to be set before the connect, because it makes the connection.
    HeldFirstConnection()
    {
        session = harness.add(sqliteConfig(makeSqliteFile(harness.folder, kTable)));
        tab = queryTab(session);
        session->setOpener(testOpener({.executeGate = &held}, opened));
        connectOrFail(session);
    }
    // The opener is exchanged between the disconnect and the new connect. Both openers append to
    // the same list, so `first()` stays the held connection and `last()` becomes the one that
    // answers at once.
    void reconnect()
    {
        session->disconnect();
        session->setOpener(testOpener({}, opened));
        connectOrFail(session);
    }

    AppHarness harness;
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
    Gate held;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
};

} // namespace

// Pins down the starting values the other tests rely on, above all auto-commit on and no open
// transaction.
TEST(SessionLifecycle, NewSessionIsDisconnectedWithAutoCommitOnAndNothingRunning)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    ASSERT_TRUE(session);

    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_FALSE(session->connection());
    EXPECT_FALSE(session->hostKeyPrompt());
    EXPECT_FALSE(session->autoConnectCountdown());
    EXPECT_TRUE(session->autoCommit());
    EXPECT_FALSE(session->inTransaction());
    EXPECT_TRUE(session->running().isEmpty());
    EXPECT_TRUE(session->messages().isEmpty());
    EXPECT_EQ(session->app(), harness.app.get());
    // Looking the session up by its id gives the same object, not a second session for the same
    // connection.
    EXPECT_EQ(harness.app->session(session->id()), session) << "one session per connection";
}

TEST(SessionLifecycle, StateNotifiesOnlyWhenItChanges)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    QSignalSpy changes(session, &Session::stateChanged);

    // States are compared with their message: the same failure twice gives one signal, while
    // another reason for the failure counts as a change.
    session->setState(SessionState::failedWith(QStringLiteral("refused")));
    session->setState(SessionState::failedWith(QStringLiteral("refused")));
    EXPECT_EQ(changes.count(), 1);
    session->setState(SessionState::failedWith(QStringLiteral("timed out")));
    EXPECT_EQ(changes.count(), 2);
}

TEST(SessionLifecycle, LogKeepsTheNewestFiveHundredLines)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    for (int line = 0; line <= 500; ++line)
        session->log(QString::number(line), line == 500);

    ASSERT_EQ(session->messages().size(), 500);
    EXPECT_EQ(session->messages().first().text, QStringLiteral("1"));
    EXPECT_EQ(session->messages().last().text, QStringLiteral("500"));
    EXPECT_TRUE(session->messages().last().isError);
    EXPECT_NE(session->messages().first().id, session->messages().last().id);
}

TEST(SessionLifecycle, ConnectsRunsDisconnectsAndConnectsAgain)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder, kTable)));
    auto tab = queryTab(session);
    // Runs from before the first connect to the end of the test, so opening, running and closing
    // are all measured for blocking the event loop.
    EventLoopWatchdog watchdog;

    connectOrFail(session);
    const QString serverInfo = session->connection()->serverInfo();
    EXPECT_TRUE(serverInfo.startsWith(QStringLiteral("SQLite 3."))) << serverInfo.toStdString();
    EXPECT_EQ(logTexts(*session), QStringList{QStringLiteral("Connected to ") + serverInfo});

    // Both statements belong to one run, so the history version may rise only once although two
    // entries are written.
    QSignalSpy versions(harness.app.get(), &AppModel::historyVersionChanged);
    const QList<QueryResult> results = runTask(
        session->run(QStringLiteral("SELECT a FROM t ORDER BY a; UPDATE t SET a = a + 10"), std::nullopt, tab.get(), true));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].rows.size(), 2);
    EXPECT_EQ(results[1].affectedRows, 2);
    EXPECT_EQ(versions.count(), 1);
    EXPECT_TRUE(session->running().isEmpty());

    const QList<HistoryEntry> history = harness.history(*session);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].sql, QStringLiteral("SELECT a FROM t ORDER BY a"));
    EXPECT_EQ(history[0].rowCount, 2);
    EXPECT_EQ(history[1].sql, QStringLiteral("UPDATE t SET a = a + 10"));
    EXPECT_EQ(history[1].rowCount, 2) << "an update records its affected rows";
    for (const HistoryEntry &entry : history) {
        EXPECT_TRUE(entry.ok);
        EXPECT_EQ(entry.connectionID, session->id());
        EXPECT_FALSE(entry.error);
    }
    // The entries share the start of the run, so their order in the list has to come from
    // something other than the time.
    EXPECT_EQ(history[0].startedAt, history[1].startedAt) << "one start time per run";

    session->disconnect();
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_FALSE(session->connection());
    EXPECT_EQ(logTexts(*session).last(), QStringLiteral("Disconnected"));

    connectOrFail(session);
    // The UPDATE turned 1 and 2 into 11 and 12. The sum of 23 on the new connection shows that it
    // was committed and outlived the disconnect.
    const QList<QueryResult> again = runTask(session->run(QStringLiteral("SELECT sum(a) FROM t"), std::nullopt, tab.get(), true));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].rows.value(0, 0), QStringLiteral("23"));
    session->disconnect();

    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs) << "the GUI thread stalled";
}

TEST(SessionLifecycle, AFailedOpenEndsFailedWithTheDriversMessage)
{
    AppHarness harness;
    const QString missing = harness.folder.filePath(QStringLiteral("gone.sqlite"));
    Session *session = harness.add(sqliteConfig(missing));

    // A failed open does not throw out of connect: the driver's message ends up both in the state
    // and as a single error line in the log.
    runTask(session->connect());
    EXPECT_EQ(session->state(), SessionState::failedWith(QStringLiteral("No such file: ") + missing));
    ASSERT_EQ(session->messages().size(), 1);
    EXPECT_EQ(session->messages()[0].text, QStringLiteral("No such file: ") + missing);
    EXPECT_TRUE(session->messages()[0].isError);
    EXPECT_FALSE(QFileInfo::exists(missing)) << "opening never creates the file";
}

TEST(SessionLifecycle, ConnectDoesNothingWhileConnectingOrConnected)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    Gate gate;
    auto opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    session->setOpener(testOpener({.connectGate = &gate}, opened));

    // Started lets the task run while the test goes on; runTask would wait for its end and never
    // get as far as opening the gate.
    Started first(session->connect());
    ASSERT_TRUE(waitUntil([&] { return opened->size() == 1; }));
    EXPECT_TRUE(session->state().is(SessionState::connecting));
    // The gate is still shut, so this call would hang if it joined the attempt under way or began
    // one of its own.
    runTask(session->connect()); // returns at once
    EXPECT_EQ(opened->size(), 1);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return first.done(); }));
    EXPECT_TRUE(session->state().is(SessionState::connected));
    const auto connection = session->connection();
    runTask(session->connect());
    // The same connection object and still a single open: connecting again while connected does
    // not replace anything.
    EXPECT_EQ(session->connection(), connection);
    EXPECT_EQ(opened->size(), 1);
}

TEST(SessionLifecycle, AConnectThatArrivesAfterADisconnectIsClosedAndDropped)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    Gate gate;
    auto opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    session->setOpener(testOpener({.connectGate = &gate}, opened));

    Started attempt(session->connect());
    // Waits until the opener has been called. Only then does the disconnect hit an attempt that is
    // really under way, which is the case to test.
    ASSERT_TRUE(waitUntil([&] { return opened->size() == 1; }));
    session->disconnect();
    EXPECT_TRUE(session->state().is(SessionState::disconnected));

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return attempt.done(); }));
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_FALSE(session->connection());
    // Nobody else holds the late connection for use, so the session has to close it. The close may
    // finish after the attempt itself, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return opened->first()->closed.load(); })) << "the late connection is closed";
    EXPECT_FALSE(logTexts(*session).join(u'\n').contains(QStringLiteral("Connected to")));
}

TEST(SessionLifecycle, ALateAnswerOfAClosedAndReopenedConnectionIsDropped)
{
    HeldFirstConnection f;
    Session *session = f.session;
    AppHarness &harness = f.harness;

    Started late(session->run(QStringLiteral("SELECT a FROM t"), std::nullopt, f.tab.get(), true));
    // Makes sure the statement has reached the old connection before the reconnect; otherwise
    // there would be no late answer to drop.
    ASSERT_TRUE(waitUntil([&] { return f.opened->first()->scripts.size() == 1; }));
    EXPECT_EQ(session->running().size(), 1);

    f.reconnect();
    ASSERT_EQ(f.opened->size(), 2);
    // Taken after the reconnect, whose own lines are in it, so any difference later can only come
    // from the late answer.
    const QStringList logBefore = logTexts(*session);

    f.held.open();
    ASSERT_TRUE(waitUntil([&] { return late.done(); }));
    // The caller of the run learns of the loss as a cancellation and gets neither results nor a
    // database error.
    EXPECT_THROW(late.result(), TaskCancelled);
    EXPECT_TRUE(harness.history(*session).isEmpty()) << "nothing of the late answer is recorded";
    EXPECT_EQ(logTexts(*session), logBefore) << "nor logged";
    EXPECT_EQ(harness.app->historyVersion(), 0);
    // The old run must not stay listed as running once it has ended, although its connection was
    // replaced in the meantime.
    EXPECT_TRUE(session->running().isEmpty());
}

// With auto-commit off a run first sends BEGIN; when that answers only after a reconnect,
// the new connection has no transaction and the session must not claim one.
TEST(SessionLifecycle, AnImplicitBeginThatAnswersAfterAReconnectOpensNothing)
{
    HeldFirstConnection f;
    Session *session = f.session;
    const auto &opened = f.opened;
    session->setAutoCommit(false);

    Started late(session->run(QStringLiteral("UPDATE t SET a = 0"), std::nullopt, f.tab.get(), true));
    // BEGIN is sent as a script of its own and its answer is awaited before the UPDATE. The
    // reconnect falls into exactly that gap.
    ASSERT_TRUE(waitUntil([&] { return opened->first()->scripts == QStringList{QStringLiteral("BEGIN")}; }));
    f.reconnect();
    const QStringList logBefore = logTexts(*session);

    f.held.open();
    ASSERT_TRUE(waitUntil([&] { return late.done(); }));
    EXPECT_THROW(late.result(), TaskCancelled);
    EXPECT_FALSE(session->inTransaction());
    EXPECT_EQ(logTexts(*session), logBefore);
    EXPECT_EQ(opened->first()->scripts, QStringList{QStringLiteral("BEGIN")}) << "the update never ran";

    // The next run on the new connection begins its own transaction.
    runTask(session->run(QStringLiteral("SELECT 1"), std::nullopt, f.tab.get(), true));
    // BEGIN is the first script on the new connection, which shows that the session took no
    // transaction over from the old one.
    EXPECT_EQ(opened->last()->scripts.value(0), QStringLiteral("BEGIN"));
    EXPECT_TRUE(session->inTransaction());
}

TEST(SessionLifecycle, DisconnectIsRefusedWhileRowsChange)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    connectOrFail(session);
    // Sets by hand the flag that stands for a row change in progress, so the refusal can be tested
    // without timing a real edit.
    session->setChangingRows(true);

    session->disconnect();
    EXPECT_TRUE(session->state().is(SessionState::connected));
    EXPECT_TRUE(session->connection());
    // The refusal is a plain message and not an error line, and the connection stays usable. Once
    // the flag is cleared the same call goes through.
    EXPECT_EQ(logTexts(*session).last(), QStringLiteral("Wait for the row change to finish before disconnecting."));
    EXPECT_FALSE(session->messages().last().isError);

    session->setChangingRows(false);
    session->disconnect();
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
}

TEST(SessionLifecycle, CountdownShowsThreeTwoOneThenConnects)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    // The countdown runs only for the selected connection, so the session has to be selected
    // first.
    harness.app->setSelectedConnectionID(session->id());
    QList<std::optional<int>> shown;
    // Records the value at every change, including the last one, where the countdown is cleared
    // before the session is connected.
    QObject::connect(session, &Session::autoConnectCountdownChanged, session,
                     [&] { shown.append(session->autoConnectCountdown()); });

    runTask(session->autoConnectWhenVisible());
    EXPECT_EQ(shown, (QList<std::optional<int>>{3, 2, 1, std::nullopt}));
    EXPECT_TRUE(session->state().is(SessionState::connected));

    // Connected once by itself, never again: not after a disconnect either.
    session->disconnect();
    // Returns without a countdown although the connection is still selected, because the session
    // has connected and disconnected before.
    runTask(session->autoConnectWhenVisible());
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_FALSE(session->autoConnectCountdown());
}

TEST(SessionLifecycle, CountdownStopsWhenAnotherConnectionIsSelected)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    const ConnectionConfig other = sqliteConfig(makeSqliteFile(harness.folder));
    harness.app->save(other, std::nullopt, std::nullopt);
    harness.app->setSelectedConnectionID(session->id());

    Started countdown(session->autoConnectWhenVisible());
    // The change of selection has to come in the middle of a countdown, so the test waits until
    // the first number is shown.
    ASSERT_TRUE(waitUntil([&] { return session->autoConnectCountdown() == 3; }));
    harness.app->setSelectedConnectionID(other.id);
    ASSERT_TRUE(waitUntil([&] { return countdown.done(); }));

    // Selecting another connection ends the task early: no connect follows and no number is left
    // on display.
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_FALSE(session->autoConnectCountdown());
}

TEST(SessionLifecycle, CountdownEndsWithTheViewWithoutBarringTheNextOne)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    harness.app->setSelectedConnectionID(session->id());

    // The token stands for the life of the view that shows the countdown. Cancelling it ends the
    // countdown without a connect.
    CancelToken view = CancelToken::create();
    Started countdown(session->autoConnectWhenVisible(view));
    ASSERT_TRUE(waitUntil([&] { return session->autoConnectCountdown() == 3; }));
    view.cancel();
    ASSERT_TRUE(waitUntil([&] { return countdown.done(); }));
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_FALSE(session->autoConnectCountdown());

    // The overlay shown again counts down again: only a connect, a disconnect or a
    // cancel of the countdown bars it.
    runTask(session->autoConnectWhenVisible());
    EXPECT_TRUE(session->state().is(SessionState::connected));
}

// SQLite has no databases to switch between, so even the name main is refused, with a
// DatabaseError that is thrown and not logged as a result.
TEST(SessionLifecycle, ServerOnlyOperationsAreRefusedOnSQLite)
{
    AppHarness harness;
    Session *session = harness.add(sqliteConfig(makeSqliteFile(harness.folder)));
    connectOrFail(session);
    try {
        runTask(session->selectDatabase(QStringLiteral("main")));
        ADD_FAILURE() << "switched the database of a SQLite session";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("This database is no longer available. Refresh the database list."));
    }
    // The refusal must not leave the session marked as switching.
    EXPECT_FALSE(session->switchingDatabase());
}

// The application model going away (as at quit) while a table's design loads: the load
// ends cancelled when its driver work comes back, and reads nothing of the deleted session.
TEST(SessionLifecycle, ADesignLoadThatOutlivesItsSessionEndsCancelled)
{
    AppHarness harness;
    Session *session =
        harness.add(sqliteConfig(makeSqliteFile(harness.folder, QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT);"))));
    connectOrFail(session);
    const TableRef table{std::nullopt, QStringLiteral("t"), false};
    runTask(session->loadTableDesign(table)); // caches the columns: the next load waits on the indexes first
    Started<TableDesign> loading(session->loadTableDesign(table));
    // The load has to be still under way here; if it had finished, deleting the session would
    // prove nothing.
    ASSERT_FALSE(loading.done());
    // Deletes the application model and the session with it. The pointer `session` is not to be
    // used from here on.
    harness.app.reset();
    ASSERT_TRUE(waitUntil([&] { return loading.done(); }));
    EXPECT_THROW(loading.result(), TaskCancelled);
}

// The program quits while a reversible apply waits on its first statement: the apply
// ends without reading the deleted session, and the row is left as it was.
TEST(SessionLifecycle, AReversibleApplyThatOutlivesItsSessionChangesNothing)
{
    std::unique_ptr<EditFixture> fixture =
        EditFixture::open(Engine::sqlite, QStringLiteral("id INTEGER PRIMARY KEY, v TEXT"), QStringLiteral("(1, 'old')"));
    ASSERT_TRUE(fixture);
    Session *session = fixture->session;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    // Replaces the fixture's connection by a test connection, whose statements can be recorded and
    // held back.
    session->disconnect();
    session->setOpener(testOpener({}, opened));
    connectOrFail(session);
    // Loads the page over the new connection, then makes a single pending edit: v of the row with
    // id 1 goes from old to new.
    fixture->loadPage();
    fixture->tab->edit(fixture->row(QStringLiteral("1")), fixture->column(QStringLiteral("v")), QStringLiteral("new"));

    Gate held;
    // The gate is set only now because the connect and the page load above had to get their
    // answers.
    opened->last()->setExecuteGate(&held);
    const qsizetype sentBefore = opened->last()->scripts.size();
    Started<std::optional<DatabaseError>> applying(session->applyReversibleRows(fixture->tab.get()));
    // The connection has already run scripts for the page, so the test compares with the number
    // before: one more means that the apply has sent its first statement and waits at the gate.
    ASSERT_TRUE(waitUntil([&] { return opened->last()->scripts.size() > sentBefore; }));
    // The tab goes first and the fixture's session pointer is cleared before the application model
    // is deleted, so neither is left pointing at the deleted session.
    fixture->tab.reset();
    fixture->session = nullptr;
    fixture->harness.app.reset();
    held.open();
    ASSERT_TRUE(waitUntil([&] { return applying.done(); }));

    // Unlike the design load, which throws TaskCancelled, the apply reports its early end as an
    // error value.
    EXPECT_TRUE(applying.result().has_value());
    // The dump still works without the application model and shows the old value: the held
    // statement left no change behind.
    EXPECT_EQ(fixture->dump(), (QList<TextRow>{{QStringLiteral("1"), QStringLiteral("old")}}));
}
