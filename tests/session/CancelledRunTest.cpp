#include "session/SessionTestSupport.h"
#include "session/StallWatch.h"
#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "support/ServerSessionGuard.h"
#include "support/SqlEngines.h"
#include "support/TcpRelay.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// One engine as the user meets it: a session of the application model, a table of the
// test's own, and an independent connection that sees the server from outside.
struct EngineUnderTest {
    ConnectionConfig config;
    std::optional<QString> password;
    std::unique_ptr<SqlEngine> outside;
    QString table;
    // A statement that runs until it is stopped, named after the table so that parallel
    // tests never mistake each other's for it.
    QString sleeper;
    // Answers 1 while the sleeper runs on the server; empty for SQLite, where the
    // sleeper starts as soon as the statement before it has committed.
    QString sleeperRunning;
    // What the engine (or, for SQLite, the driver) says of a statement it stopped.
    QString interrupted;

    bool sleeperRuns() const
    {
        return waitUntil([&] {
            if (sleeperRunning.isEmpty())
                return rowsSeenOutside() == 1;
            const QList<TextRow> rows = outside->run(sleeperRunning).rows;
            return !rows.isEmpty() && rows.first().value(0) == QStringLiteral("1");
        }, 20000);
    }
    qsizetype rowsSeenOutside() const { return outside->run(QStringLiteral("SELECT a FROM %1").arg(table)).rows.size(); }
};

// `port` replaces the server's own, for a connection through a relay.
std::optional<EngineUnderTest> engineUnderTest(Engine engine, const QTemporaryDir &folder, std::optional<int> port = {})
{
    EngineUnderTest e;
    e.table = uniqueName(QStringLiteral("kept_"));
    switch (engine) {
    case Engine::sqlite: {
        const QString path = makeSqliteFile(folder);
        e.config = sqliteConfig(path);
        e.outside = openSqliteEngine(path);
        e.sleeper = QStringLiteral("WITH RECURSIVE %1(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM %1) "
                                   "SELECT count(*) FROM %1").arg(e.table + QStringLiteral("_c"));
        e.interrupted = QStringLiteral("Cancelled");
        break;
    }
    case Engine::postgres: {
        const std::optional<PostgresServer> server = postgresServer();
        if (!server)
            return std::nullopt;
        e.config = postgresConfig(*server);
        e.password = server->password;
        e.outside = openPostgresEngine();
        e.sleeper = QStringLiteral("SELECT pg_sleep(600) AS %1").arg(e.table);
        e.sleeperRunning = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                                          "AND pid <> pg_backend_pid() AND query LIKE '%AS %1%'").arg(e.table);
        e.interrupted = QStringLiteral("canceling statement due to user request");
        break;
    }
    case Engine::mariadb: {
        const std::optional<MySQLServer> server = mysqlServer();
        if (!server)
            return std::nullopt;
        e.config = mariaDBConfig(*server, server->database);
        e.password = server->password;
        e.outside = openMariaDBEngine();
        e.sleeper = QStringLiteral("SELECT SLEEP(600) AS %1").arg(e.table);
        // The server shows a script's text from the statement it executes on.
        e.sleeperRunning = QStringLiteral("SELECT count(*) FROM information_schema.processlist "
                                          "WHERE info LIKE 'SELECT SLEEP(600) AS %1%'").arg(e.table);
        e.interrupted = QStringLiteral("Query execution was interrupted");
        break;
    }
    }
    if (port)
        e.config.port = *port;
    if (!e.outside || !e.outside->run(QStringLiteral("CREATE TABLE %1 (a INTEGER)").arg(e.table)).error.isEmpty())
        return std::nullopt;
    return e;
}

class CancelledScript : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        engine = engineUnderTest(GetParam(), harness.folder);
        MARLOX_REQUIRE_SERVICE(engine, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
        session = harness.add(engine->config, engine->password);
        connectOrFail(session);
    }
    void TearDown() override
    {
        if (session)
            session->disconnect();
        if (engine)
            engine->outside->run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(engine->table));
    }

    AppHarness harness;
    std::optional<EngineUnderTest> engine;
    Session *session = nullptr;
};

} // namespace

// The user's Cancel stops the statement that executes; everything before it ran and
// stays as the engine left it, and the tab, the history and the log say so. PostgreSQL
// runs a script sent as one text in one implicit transaction, which the interrupted
// statement rolls back; the other engines commit each statement.
TEST_P(CancelledScript, ShowsAndRecordsEachStatementThatRanThenTheEnginesOwnWords)
{
    const bool undone = GetParam() == Engine::postgres;
    TabModel *tab = session->newQueryTab();
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (1)").arg(engine->table);
    const QString script = insert + QStringLiteral(";\n") + engine->sleeper + u';';
    Started<void> running(tab->run(script));
    ASSERT_TRUE(engine->sleeperRuns());
    session->cancel(tab);
    ASSERT_TRUE(waitUntil([&] { return running.done(); }, 30000));

    const QList<QueryResult> &results = tab->results();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].statement, insert);
    EXPECT_FALSE(results[0].error) << results[0].error->message.toStdString();
    EXPECT_EQ(results[0].affectedRows, 1);
    EXPECT_EQ(results[0].isKept(), !undone);
    if (undone)
        EXPECT_EQ(results[0].summary(),
                  QStringLiteral("1 row affected, then rolled back: a later statement of the script was cancelled"));
    else
        EXPECT_FALSE(results[0].summary().contains(QStringLiteral("rolled back"))) << results[0].summary().toStdString();
    EXPECT_EQ(results[1].statement, engine->sleeper);
    ASSERT_TRUE(results[1].error);
    EXPECT_TRUE(results[1].error->cancelled);
    EXPECT_EQ(results[1].error->message, engine->interrupted);
    EXPECT_EQ(tab->selectedResultIndex(), 1);
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("Cancelled"));

    const QList<HistoryEntry> history = harness.history(*session);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].sql, insert);
    EXPECT_EQ(history[0].ok, !undone);
    if (undone) {
        EXPECT_EQ(history[0].rowCount, std::nullopt);
        EXPECT_EQ(history[0].error, QStringLiteral("Rolled back: a later statement of the script was cancelled"));
    } else {
        EXPECT_EQ(history[0].rowCount, 1);
    }
    EXPECT_EQ(history[1].sql, engine->sleeper);
    EXPECT_FALSE(history[1].ok);
    EXPECT_EQ(history[1].error, engine->interrupted);

    const QStringList log = logTexts(*session);
    EXPECT_TRUE(log.contains(QStringLiteral("Cancelled: ") + engine->sleeper)) << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Cancelled: ") + script));

    EXPECT_EQ(engine->rowsSeenOutside(), undone ? 0 : 1);
    EXPECT_TRUE(session->state().is(SessionState::connected));
}

// Tab B's statement waits behind tab A's long one on the same connection. Cancelling B
// takes only B out of the line, at once: A goes on, is not told it was cancelled, and the
// connection stays, also once the cancel's grace period is over.
TEST_P(CancelledScript, ACancelledRunWaitingItsTurnLeavesAtOnceAndCostsNothingElse)
{
    TabModel *tabA = session->newQueryTab();
    TabModel *tabB = session->newQueryTab();
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (1)").arg(engine->table);
    Started<void> runningA(tabA->run(insert + QStringLiteral(";\n") + engine->sleeper + u';'));
    ASSERT_TRUE(engine->sleeperRuns());
    const std::shared_ptr<DatabaseConnection> connection = session->connection();

    Started<void> waitingB(tabB->run(QStringLiteral("SELECT 1")));
    ASSERT_TRUE(waitUntil([&] { return session->running().size() == 2; }, 10000));
    session->cancel(tabB);
    ASSERT_TRUE(waitUntil([&] { return waitingB.done(); }, 5000)) << "the cancelled run waited for tab A's";
    ASSERT_EQ(tabB->results().size(), 1);
    ASSERT_TRUE(tabB->results().first().error);
    EXPECT_TRUE(tabB->results().first().error->cancelled);
    EXPECT_EQ(session->running().size(), 1);

    // Past the grace period: nothing of it touched A or the connection.
    QTest::qWait(int(StallWatch::kCancelGrace.count()) + 3000);
    EXPECT_TRUE(session->state().is(SessionState::connected)) << session->state().message().toStdString();
    EXPECT_EQ(session->connection(), connection);
    EXPECT_FALSE(runningA.done()) << "tab A's statement was stopped by tab B's cancel";
    EXPECT_TRUE(engine->sleeperRuns());
    const QStringList log = logTexts(*session);
    EXPECT_TRUE(log.contains(QStringLiteral("Cancelled: SELECT 1"))) << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Cancelled: ") + engine->sleeper)) << log.join(u'\n').toStdString();

    session->cancel(tabA);
    ASSERT_TRUE(waitUntil([&] { return runningA.done(); }, 30000));
    ASSERT_EQ(tabA->results().size(), 2);
    EXPECT_FALSE(tabA->results()[0].error);
    EXPECT_EQ(tabA->results()[1].error->message, engine->interrupted);
    EXPECT_TRUE(session->state().is(SessionState::connected));
}

INSTANTIATE_TEST_SUITE_P(Engines, CancelledScript, ::testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         [](const auto &info) { return std::string(engineName(info.param)); });

namespace {

const QString kCancelUnderWay = QStringLiteral(
    "The cancel is still under way. The connection stays open because it holds a transaction; "
    "disconnect to stop waiting (the transaction is then rolled back).");

struct SlowCancelCase {
    Engine engine;
    bool inTransaction;
};

// A cancel the server cannot act on: the relay in front of the server holds every new
// connection, and the engines carry a cancel over a connection of its own.
class SlowCancel : public ::testing::TestWithParam<SlowCancelCase> {
protected:
    void SetUp() override
    {
        const Engine kind = GetParam().engine;
        const std::optional<PostgresServer> pg = postgresServer();
        const std::optional<MySQLServer> maria = mysqlServer();
        if (kind == Engine::postgres && pg)
            relay = std::make_unique<TcpRelay>(pg->host, pg->port);
        if (kind == Engine::mariadb && maria)
            relay = std::make_unique<TcpRelay>(maria->host, maria->port);
        MARLOX_REQUIRE_SERVICE(relay, "MARLOX_TEST_PG / MARLOX_TEST_MYSQL");
        engine = engineUnderTest(kind, harness.folder, relay->port());
        ASSERT_TRUE(engine);
        session = harness.add(engine->config, engine->password);
        connectOrFail(session);
        // The session may give up its connection with the sleeper still running.
        orphan.emplace(*session);
    }
    void TearDown() override
    {
        if (relay)
            relay->release();
        if (sleeping) {
            EXPECT_TRUE(waitUntil([&] { return sleeping->done(); }, 30000));
        }
        if (session)
            session->disconnect();
        orphan.reset();
        if (engine)
            engine->outside->run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(engine->table));
    }

    AppHarness harness;
    std::unique_ptr<TcpRelay> relay;
    std::optional<EngineUnderTest> engine;
    Session *session = nullptr;
    std::optional<Started<void>> sleeping;
    std::optional<ServerSessionGuard> orphan;
};

} // namespace

TEST_P(SlowCancel, NeverDropsAConnectionThatHoldsATransaction)
{
    TabModel *tab = session->newQueryTab();
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (1)").arg(engine->table);
    if (GetParam().inTransaction) {
        runTask(tab->run(QStringLiteral("BEGIN")));
        runTask(tab->run(insert));
        ASSERT_TRUE(session->inTransaction());
    }

    relay->hold();
    sleeping.emplace(tab->run(engine->sleeper));
    ASSERT_TRUE(engine->sleeperRuns());
    const std::shared_ptr<DatabaseConnection> connection = session->connection();
    session->cancel(tab);

    if (!GetParam().inTransaction) {
        // Nothing to lose: after its grace period the session gives the connection up.
        ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::failed); }, 40000));
        EXPECT_EQ(session->state(), SessionState::failedWith(QStringLiteral(
            "Connection lost: The server did not answer the cancel request. Reconnect to continue.")));
        EXPECT_FALSE(logTexts(*session).contains(kCancelUnderWay));
        return;
    }

    // The user is told, in the log and on the tab, and the connection stays.
    ASSERT_TRUE(waitUntil([&] { return logTexts(*session).contains(kCancelUnderWay); }, 40000))
        << logTexts(*session).join(u'\n').toStdString();
    EXPECT_EQ(tab->lastRunSummary(), kCancelUnderWay);
    EXPECT_TRUE(session->state().is(SessionState::connected));
    EXPECT_EQ(session->connection(), connection);
    EXPECT_TRUE(session->inTransaction());
    EXPECT_FALSE(sleeping->done());

    // Once the cancel gets through, the statement ends as cancelled on the same
    // connection, inside the transaction the user opened: MariaDB keeps its work to
    // commit, PostgreSQL has marked it failed and turns the COMMIT into a rollback.
    // (MariaDB's kill gave up on its held connection meanwhile; the user cancels again.)
    relay->release();
    session->cancel(tab);
    ASSERT_TRUE(waitUntil([&] { return sleeping->done(); }, 30000));
    ASSERT_EQ(tab->results().size(), 1);
    ASSERT_TRUE(tab->results().first().error);
    EXPECT_TRUE(tab->results().first().error->cancelled);
    EXPECT_EQ(tab->lastRunSummary(), QStringLiteral("Cancelled"));
    EXPECT_EQ(session->connection(), connection);
    EXPECT_EQ(engine->rowsSeenOutside(), 0);
    runTask(tab->run(QStringLiteral("COMMIT")));
    EXPECT_FALSE(session->inTransaction());
    EXPECT_EQ(engine->rowsSeenOutside(), GetParam().engine == Engine::mariadb ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SlowCancel,
                         ::testing::Values(SlowCancelCase{Engine::postgres, true}, SlowCancelCase{Engine::postgres, false},
                                           SlowCancelCase{Engine::mariadb, true}, SlowCancelCase{Engine::mariadb, false}),
                         [](const auto &info) {
                             return std::string(engineName(info.param.engine))
                                 + (info.param.inTransaction ? "_InTransaction" : "_NoTransaction");
                         });
