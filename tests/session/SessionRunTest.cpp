/*
 * Runs SQL through a Session on a temporary SQLite file and checks what a run leaves behind: its
 * results, history entries, log lines, the running list and the scripts that reached the
 * connection. The fixture puts a recording TestConnection behind the session, so a test can look
 * at both ends of a run. Tests of cancelling and disconnecting start a run without awaiting it,
 * wait until its script has reached the connection, act, and only then wait for the end. That
 * first wait fixes the order: without it the action could come before anything executes.
 */
#include "session/SessionTestSupport.h"
#include "session/TestConnection.h"
#include "support/RunTask.h"

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// Two rows with the values 1 and 2. The row counts of 2 below, and the empty result of a > 5,
// depend on them.
const QString kTable = QStringLiteral("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2);");
// Counts long enough to be caught executing; SQLite interrupts it at once.
const QString kEndless =
    QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c");

// A connected session with one query tab. Members are destroyed in reverse order, so the tab goes
// first and the harness, from which the session came, last.
struct SqliteSession {
    explicit SqliteSession(const QString &setup = kTable, TestConnectionOptions options = {})
    {
        session = harness.add(sqliteConfig(makeSqliteFile(harness.folder, setup)));
        // Must come before connecting: the opener is what fills the list that connection() reads.
        session->setOpener(testOpener(options, opened));
        connectOrFail(session);
        tab = queryTab(session);
    }
    TestConnection &connection() const { return *opened->last(); }
    // Runs to the end and returns the results, or lets the error through. Leaving inTab null means
    // the fixture's own tab, not a run without a tab.
    QList<QueryResult> run(const QString &sql, bool record = true, TabModel *inTab = nullptr)
    {
        return runTask(session->run(sql, std::nullopt, inTab ? inTab : tab.get(), record));
    }

    AppHarness harness;
    OpenedTestConnections opened = std::make_shared<QList<std::shared_ptr<TestConnection>>>();
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
};

} // namespace

TEST(SessionRun, RefusalsComeBeforeAnythingElse)
{
    struct Case {
        bool switching;
        bool changing;
        bool connected;
        const char *message;
    };
    // The first case sets both flags and expects the database message, so a database change takes
    // precedence over a row change. The second is connected, so its refusal comes from the flag
    // alone.
    const Case cases[] = {
        {true, true, true, "The database is changing. Try again when it finishes."},
        {false, true, true, "A row change is in progress. Try again when it finishes."},
        {false, false, false, "Not connected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        SqliteSession fixture;
        if (!c.connected)
            fixture.session->disconnect();
        fixture.session->setSwitchingDatabase(c.switching);
        fixture.session->setChangingRows(c.changing);
        // Taken after the set-up, so that lines logged by connecting or disconnecting do not count
        // against the refused run.
        const QStringList logBefore = logTexts(*fixture.session);
        QSignalSpy running(fixture.session, &Session::runningChanged);

        try {
            fixture.run(QStringLiteral("SELECT 1"));
            // Does not return, unlike FAIL, so the checks below and the remaining cases still run.
            ADD_FAILURE() << "ran";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error, DatabaseError(QString::fromUtf8(c.message)));
        }
        EXPECT_EQ(running.count(), 0);
        EXPECT_TRUE(fixture.harness.history(*fixture.session).isEmpty());
        EXPECT_EQ(logTexts(*fixture.session), logBefore);
        EXPECT_EQ(fixture.connection().scripts, QStringList()) << "nothing reached the connection";
    }
}

TEST(SessionRun, TheDriverGetsTheScriptAsTheSessionSplitIt)
{
    SqliteSession fixture;
    // Cutting at every semicolon would give three pieces, because the second one stands inside
    // quotes. The right answer is two statements, and the comment between them adds none.
    const QString text = QStringLiteral("SELECT 1; -- one\nSELECT a FROM t WHERE a = ';'");
    const QList<QueryResult> results = fixture.run(text);
    ASSERT_EQ(results.size(), 2);
    const QList<SQLScript> &sent = fixture.connection().splitScripts;
    const auto it = std::find_if(sent.cbegin(), sent.cend(), [&](const SQLScript &s) { return s.text == text; });
    ASSERT_NE(it, sent.cend()) << "the script reached the driver without its split";
    EXPECT_EQ(it->splitAs, SQLText::Flavour::standard);
    EXPECT_EQ(it->statements, SQLText::statements(text, SQLText::Flavour::standard));
    EXPECT_EQ(it->statements.size(), 2);
}

TEST(SessionRun, ThreeStatementsWithTheSecondFailingGiveThreeResultsAndOneVersionBump)
{
    SqliteSession fixture(kTable, {.oneStatementAtATime = true});
    QSignalSpy versions(fixture.harness.app.get(), &AppModel::historyVersionChanged);

    const QList<QueryResult> results = fixture.run(QStringLiteral("SELECT a FROM t; SELECT * FROM missing; DELETE FROM t"));
    ASSERT_EQ(results.size(), 3);
    // Ends the test if there is no error, since the checks below dereference it.
    ASSERT_TRUE(results[1].error);
    EXPECT_EQ(versions.count(), 1);

    const QList<HistoryEntry> history = fixture.harness.history(*fixture.session);
    ASSERT_EQ(history.size(), 3);
    EXPECT_TRUE(history[0].ok);
    EXPECT_EQ(history[0].rowCount, 2);
    EXPECT_FALSE(history[1].ok);
    EXPECT_EQ(history[1].error, results[1].error->message);
    EXPECT_EQ(history[1].rowCount, std::nullopt);
    EXPECT_EQ(history[1].sql, QStringLiteral("SELECT * FROM missing"));
    EXPECT_TRUE(history[2].ok);
    // Both rows of the table were deleted, which shows that the third statement ran although the
    // second had failed.
    EXPECT_EQ(history[2].rowCount, 2);

    // SQLite gives no SQLSTATE: the line is the message alone.
    const SessionMessage &line = fixture.session->messages().last();
    EXPECT_EQ(line.text, results[1].error->message);
    EXPECT_TRUE(line.isError);
}

TEST(SessionRun, RunsWithoutRecordWriteNoHistoryButLogTheirErrors)
{
    SqliteSession fixture;
    QSignalSpy versions(fixture.harness.app.get(), &AppModel::historyVersionChanged);

    const QList<QueryResult> results = fixture.run(QStringLiteral("SELECT * FROM missing"), false);
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    EXPECT_TRUE(fixture.harness.history(*fixture.session).isEmpty());
    EXPECT_EQ(versions.count(), 0);
    EXPECT_EQ(fixture.session->messages().last().text, results[0].error->message);
}

TEST(SessionRun, ARowSetWithoutRowsRecordsZeroAndAStatementWithoutCountRecordsNone)
{
    SqliteSession fixture;
    fixture.run(QStringLiteral("SELECT a FROM t WHERE a > 5; SAVEPOINT s; RELEASE s"));
    const QList<HistoryEntry> history = fixture.harness.history(*fixture.session);
    ASSERT_EQ(history.size(), 3);
    // Neither 1 nor 2 passes a > 5. Zero is a real count and differs from having no count, as with
    // SAVEPOINT and RELEASE.
    EXPECT_EQ(history[0].rowCount, 0);
    EXPECT_EQ(history[1].rowCount, std::nullopt);
    EXPECT_EQ(history[2].rowCount, std::nullopt);
}

TEST(SessionRun, CancelStopsOnlyTheRequestingTabsStatement)
{
    // A, executing, is stopped; B, waiting behind it, then runs to its end.
    SqliteSession fixture;
    auto tabA = queryTab(fixture.session);
    auto tabB = queryTab(fixture.session);
    Started a(fixture.session->run(kEndless, std::nullopt, tabA.get(), true));
    // B may start only once A occupies the connection; otherwise B might execute first and nothing
    // would be waiting.
    ASSERT_TRUE(waitUntil([&] { return fixture.connection().scripts.size() == 1; }));
    Started b(fixture.session->run(QStringLiteral("SELECT 42"), std::nullopt, tabB.get(), true));
    // A waiting run is listed as well as the executing one.
    ASSERT_EQ(fixture.session->running().size(), 2);

    fixture.session->cancel(tabA.get());
    ASSERT_TRUE(waitUntil([&] { return a.done() && b.done(); }));

    const QList<QueryResult> stopped = a.result();
    ASSERT_EQ(stopped.size(), 1);
    ASSERT_TRUE(stopped[0].error);
    EXPECT_TRUE(stopped[0].error->cancelled);
    const QList<QueryResult> finished = b.result();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0].error);
    EXPECT_EQ(finished[0].rows.value(0, 0), QStringLiteral("42"));

    const QStringList log = logTexts(*fixture.session);
    EXPECT_TRUE(log.contains(QStringLiteral("Cancelled: ") + kEndless)) << log.join(u'\n').toStdString();
    // A requested cancel is logged as information, not as an error.
    EXPECT_FALSE(fixture.session->messages().last().isError);
    const QList<HistoryEntry> history = fixture.harness.history(*fixture.session);
    ASSERT_EQ(history.size(), 2);
    EXPECT_FALSE(history[0].ok);
    EXPECT_EQ(history[0].error, QStringLiteral("Cancelled"));
    EXPECT_TRUE(history[1].ok);
}

TEST(SessionRun, CancelOfAWaitingStatementDropsItAndSparesTheExecutingOne)
{
    // B executes; A waits behind it and is cancelled: A never runs, B is not touched.
    SqliteSession fixture;
    auto tabA = queryTab(fixture.session);
    auto tabB = queryTab(fixture.session);
    auto tabC = queryTab(fixture.session);
    // Finite, unlike kEndless, because this statement has to finish by itself: the recursion adds
    // rows while n is below 2000000, so the count is 2000000.
    const QString slow = QStringLiteral(
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000000) SELECT count(*) FROM c");
    Started b(fixture.session->run(slow, std::nullopt, tabB.get(), true));
    ASSERT_TRUE(waitUntil([&] { return fixture.connection().scripts.size() == 1; }));
    // An insert leaves a trace if it runs: the count at the end would be 3 instead of 2.
    Started a(fixture.session->run(QStringLiteral("INSERT INTO t VALUES (3)"), std::nullopt, tabA.get(), true));

    fixture.session->cancel(tabA.get());
    fixture.session->cancel(tabC.get()); // nothing of C runs: nothing happens
    // B counts to two million, which takes far longer under sanitizers on a busy machine.
    ASSERT_TRUE(waitUntil([&] { return a.done() && b.done(); }, 60000));

    ASSERT_EQ(b.result().size(), 1);
    EXPECT_FALSE(b.result()[0].error);
    EXPECT_EQ(b.result()[0].rows.value(0, 0), QStringLiteral("2000000"));
    ASSERT_EQ(a.result().size(), 1);
    ASSERT_TRUE(a.result()[0].error);
    EXPECT_TRUE(a.result()[0].error->cancelled);
    EXPECT_EQ(fixture.run(QStringLiteral("SELECT count(*) FROM t"))[0].rows.value(0, 0), QStringLiteral("2"))
        << "the dropped insert never ran";
}

TEST(SessionRun, TheRunningEntryLastsUntilTheRunEnds)
{
    // Declared before the fixture so that it outlives the connection, whose options carry its
    // address.
    Gate held;
    SqliteSession fixture(kTable, {.executeGate = &held});
    Started run(fixture.session->run(QStringLiteral("SELECT 1"), std::nullopt, fixture.tab.get(), true));
    ASSERT_TRUE(waitUntil([&] { return fixture.connection().scripts.size() == 1; }));

    ASSERT_EQ(fixture.session->running().size(), 1);
    const RunningStatement entry = fixture.session->running().first();
    EXPECT_EQ(entry.sql, QStringLiteral("SELECT 1"));
    EXPECT_EQ(entry.tabID, fixture.tab->id());

    held.open();
    ASSERT_TRUE(waitUntil([&] { return run.done(); }));
    EXPECT_TRUE(fixture.session->running().isEmpty());
}

TEST(SessionRun, ADisconnectWhileAStatementRunsEndsTheRunAsCancelledWithoutATrace)
{
    SqliteSession fixture;
    Started run(fixture.session->run(kEndless, std::nullopt, fixture.tab.get(), true));
    ASSERT_TRUE(waitUntil([&] { return fixture.connection().scripts.size() == 1; }));

    fixture.session->disconnect(); // cancels the statement in the background
    // The list empties within disconnect itself, without waiting for the run to end.
    EXPECT_TRUE(fixture.session->running().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return run.done(); }));
    // A run cut off by a disconnect throws, while one stopped by cancel returns a result whose
    // error is marked cancelled.
    EXPECT_THROW(run.result(), TaskCancelled);
    EXPECT_TRUE(fixture.harness.history(*fixture.session).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return fixture.connection().closed.load(); }));
}
