// The MySQL and MariaDB driver through the driver interface: opening from a saved
// connection, cancel from the GUI thread, cancellable calls, the catalog operations and
// closing.
#include "MySQLTestSupport.h"

#include "drivers/mysql/MySQLConnection.h"
#include "support/RunTask.h"
#include "support/TcpRelay.h"

#include <QElapsedTimer>

using namespace marlox;
using namespace marlox::test;

namespace {

// Adds opening through MySQLConnection to the server fixture. The tests drive that driver object
// with runTask() or PendingRun, and use the plain sessions of the base class as observers that
// stay free while the driver's own connection is busy.
class MySQLConnectionTest : public MySQLServerTest {
protected:
    // The port is the only part that varies, so the same saved connection can lead straight to the
    // server, through a TcpRelay, or to a port number that cannot exist.
    ConnectionConfig config(int port) const
    {
        ConnectionConfig c(QStringLiteral("test"), DatabaseKind::mysql);
        c.host = server->host;
        c.port = port;
        c.user = server->user;
        c.database = database;
        c.sslMode = SSLMode::verifyFull;
        c.sslRootCert = server->caFile;
        return c;
    }
    // The password travels beside the config, not inside it. An empty `tunnelPort` means that the
    // config's own host and port are used.
    std::shared_ptr<MySQLConnection> open(int port, std::optional<quint16> tunnelPort = std::nullopt) const
    {
        return runTask(MySQLConnection::open(config(port), server->password, tunnelPort));
    }
    std::shared_ptr<MySQLConnection> open() const { return open(server->port); }
};

// A statement started on the driver whose outcome the test collects later, while the
// GUI thread's event loop keeps running.
struct PendingRun {
    // Once `done` is true exactly one of `results` and `error` is set: a returned list, even one
    // whose results hold errors, fills the first, and a thrown exception fills the second.
    std::optional<QList<QueryResult>> results;
    std::exception_ptr error;
    bool done = false;

    // The parameters are taken by value because a coroutine copies them into its frame, where they
    // outlive the calling expression. The PendingRun itself is reached through `this`, so it has
    // to stay alive until the coroutine has ended.
    QCoro::Task<void> start(std::shared_ptr<MySQLConnection> connection, QString script, CancelToken token = {})
    {
        try {
            results = co_await connection->execute(script, std::nullopt, token);
        } catch (...) {
            // Catching everything lets the coroutine reach `done` after a failure too; otherwise
            // finish() would sit out its whole timeout and the exception would not reach the test.
            error = std::current_exception();
        }
        // Set last on both paths, so whoever sees it true can read the outcome.
        done = true;
    }
    // qWaitFor() keeps this thread's event loop running, which the coroutine needs in order to
    // resume. The 60 seconds exceed the longest sleep used here, 30, so a cancel that has no
    // effect fails on the result's own checks and not on this timeout.
    bool finish() { return QTest::qWaitFor([this] { return done; }, 60000); }
};

// Runs through the connection itself, so tests that need the id of a connection they are about to
// keep busy ask for it before starting the long statement.
quint64 connectionId(MySQLConnection &connection)
{
    return cell(runTask(connection.execute(QStringLiteral("SELECT CONNECTION_ID()"))).first(), 0, 0).toULongLong();
}

// Cancels the connection's statement while `relay` holds the side connection that would
// carry the kill to the server. cancel() comes back while that side connection still waits
// to be let through, and the event loop runs meanwhile.
void cancelWithTheKillHeld(MySQLConnection &connection, TcpRelay &relay)
{
    // The hold has to come before the cancel, or the kill could slip through before the relay
    // stops it.
    relay.hold();
    connection.cancel();
    // A waiting connection proves that the kill is on its way and stuck. The assertion only leaves
    // this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.waitingConnections() == 1; }, 5000));
}

} // namespace

TEST_F(MySQLConnectionTest, OpensFromASavedConnectionOrThroughATunnelPort)
{
    auto direct = open();
    EXPECT_EQ(direct->kind(), DatabaseKind::mysql);
    EXPECT_EQ(direct->dialect(), SQLDialect::mysql);
    EXPECT_TRUE(direct->serverInfo().startsWith(QLatin1String("MariaDB "))) << direct->serverInfo().toStdString();
    EXPECT_TRUE(direct->isMariaDB());
    const auto results = runTask(direct->execute(QStringLiteral("SELECT DATABASE()")));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(cell(results[0], 0, 0), database);
    direct->close();

    // With a tunnel, the saved host no longer matters: 127.0.0.1 and the tunnel's port do.
    ConnectionConfig elsewhere = config(1);
    // Names under `.invalid` are reserved never to resolve, so an open that ignored the tunnel
    // port would fail instead of reaching some other server.
    elsewhere.host = QStringLiteral("db.invalid");
    auto tunnelled = runTask(MySQLConnection::open(elsewhere, server->password, quint16(server->port)));
    EXPECT_EQ(cell(runTask(tunnelled->execute(QStringLiteral("SELECT 1"))).first(), 0, 0), QStringLiteral("1"));
    tunnelled->close();

    // 70000 is above 65535, the highest TCP port. Narrowed to 16 bits it would become 4464, so the
    // number has to be refused, not cut down.
    EXPECT_THROW(runTask(MySQLConnection::open(config(70000), server->password, std::nullopt)), DatabaseError);
    ConnectionConfig wrong = config(server->port);
    EXPECT_THROW(runTask(MySQLConnection::open(wrong, QStringLiteral("not-the-password"), std::nullopt)), DatabaseError);
}

TEST_F(MySQLConnectionTest, CancelNeverWaitsForItsSideConnection)
{
    TcpRelay relay(server->host, server->port);
    // Only the driver connects through the relay. The observer goes to the server directly, so it
    // can still look at the process list while the relay holds connections back.
    auto connection = open(relay.port());
    auto observer = connect();
    const quint64 id = connectionId(*connection);
    PendingRun run;
    auto task = run.start(connection, QStringLiteral("SELECT SLEEP(30)"));
    // Without this wait the cancel could come before the statement has reached the server, and
    // there would be nothing to interrupt.
    ASSERT_TRUE(waitUntilRunning(*observer, id, QStringLiteral("SELECT SLEEP")));

    ASSERT_NO_FATAL_FAILURE(cancelWithTheKillHeld(*connection, relay));
    // The event loop has been running since the cancel, so a finished run would have been noticed.
    // The sleep is still going because its kill is stuck in the relay.
    EXPECT_FALSE(run.done);
    relay.release();

    ASSERT_TRUE(run.finish());
    // A cancel on the connection is not an exception: the run returns normally and the
    // interruption is the error of its single result. A cancelled token behaves differently, as a
    // later test shows.
    ASSERT_FALSE(run.error);
    ASSERT_EQ(run.results->size(), 1);
    const QueryResult &result = run.results->first();
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->cancelled);
    EXPECT_EQ(result.error->message, QStringLiteral("Query execution was interrupted"));
    // Durations are in seconds. Staying below 20 of the 30 requested shows that the sleep was cut
    // short, with room for a slow machine.
    EXPECT_LT(result.duration, 20.0);
    connection->close();
}

TEST_F(MySQLConnectionTest, AKillThatArrivesLateSparesTheNextStatement)
{
    TcpRelay relay(server->host, server->port);
    auto connection = open(relay.port());
    auto observer = connect();
    const quint64 id = connectionId(*connection);

    PendingRun first;
    // One second is long enough to be seen running and short enough to end by itself while the
    // kill is held.
    auto firstTask = first.start(connection, QStringLiteral("SELECT SLEEP(1), 'first'"));
    ASSERT_TRUE(waitUntilRunning(*observer, id, QStringLiteral("SELECT SLEEP(1)")));
    ASSERT_NO_FATAL_FAILURE(cancelWithTheKillHeld(*connection, relay));
    ASSERT_TRUE(first.finish()); // the kill never got through: the statement ran to its end
    EXPECT_FALSE(first.results->first().error);

    // The relay is still holding the first kill here. The second statement runs under the same
    // connection id, so a kill sent to that id would hit whatever runs now.
    PendingRun second;
    auto secondTask = second.start(connection, QStringLiteral("SELECT SLEEP(2), 'second'"));
    ASSERT_TRUE(waitUntilRunning(*observer, id, QStringLiteral("SELECT SLEEP(2)")));
    // Released only once the second statement is known to be running, when a stale kill would do
    // harm. Its two seconds leave time for such a kill to arrive.
    relay.release(); // now the old kill could reach the server
    ASSERT_TRUE(second.finish());
    ASSERT_FALSE(second.error);
    EXPECT_FALSE(second.results->first().error) << "a kill meant for the first statement stopped the second";
    EXPECT_EQ(cell(second.results->first(), 0, 1), QStringLiteral("second"));
    connection->close();
}

TEST_F(MySQLConnectionTest, ACancelledTokenAbandonsTheCallAndStopsTheStatement)
{
    auto connection = open();
    auto observer = connect();
    const quint64 id = connectionId(*connection);
    CancelToken token = CancelToken::create();
    PendingRun run;
    auto task = run.start(connection, QStringLiteral("SELECT SLEEP(30)"), token);
    ASSERT_TRUE(waitUntilRunning(*observer, id, QStringLiteral("SELECT SLEEP")));
    token.cancel();
    ASSERT_TRUE(run.finish());
    // Here the call itself ends with an exception and no results, in contrast to cancel() on the
    // connection, which ends with a cancelled result.
    ASSERT_TRUE(run.error);
    EXPECT_THROW(std::rethrow_exception(run.error), TaskCancelled);
    // The statement was stopped on the server, not left running.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // An idle session has a NULL `info`, so the count drops to 0 when the statement stops,
        // although the connection itself stays open. It is polled because the caller may get its
        // exception before the server has stopped the statement.
        return scalar(*observer, QStringLiteral("SELECT count(*) FROM information_schema.processlist WHERE id = %1 AND info IS NOT NULL").arg(id))
            == QLatin1String("0");
    }, 5000));
    // Abandoning a call must not use up the connection: the next statement gets its own answer.
    EXPECT_EQ(cell(runTask(connection->execute(QStringLiteral("SELECT 'next'"))).first(), 0, 0), QStringLiteral("next"));
    connection->close();
}

TEST_F(MySQLConnectionTest, CatalogOperationsRunThroughTheQueue)
{
    auto connection = open();
    // The primary key names its columns in the order b, a, the reverse of the table, so the
    // expectation below can tell key order from column order.
    runTask(connection->execute(QStringLiteral(
        "CREATE TABLE composite (a int NOT NULL, b int NOT NULL, PRIMARY KEY (b, a));"
        "CREATE TABLE by_index (x int NOT NULL, y int NULL, UNIQUE KEY u (x));"
        "CREATE TABLE neither (x int);"
        "CREATE VIEW over_composite AS SELECT a, b FROM composite;"
        "INSERT INTO composite VALUES (1, 1), (2, 1)")));

    struct Case {
        TableRef table;
        RowIdentifier expected;
    };
    // A primary key wins, then a unique index whose columns cannot be NULL; a table with neither,
    // or a view, cannot address its rows. The empty schemas stand for the connection's own
    // database, which the second case names outright.
    for (const Case &c : {Case{{std::nullopt, "composite", false}, RowIdentifier::primaryKeyColumns({"b", "a"})},
                          Case{{database, "by_index", false}, RowIdentifier::primaryKeyColumns({"x"})},
                          Case{{std::nullopt, "neither", false}, RowIdentifier::unaddressable()},
                          Case{{std::nullopt, "over_composite", true}, RowIdentifier::unaddressable()}}) {
        SCOPED_TRACE(c.table.name.toStdString());
        EXPECT_EQ(runTask(connection->rowIdentifier(c.table)), c.expected);
    }

    // The execution time shows that the DELETE really ran. Row (1, 1) matches it, so the count of
    // 2 afterwards, and not 1, shows that its effect was undone.
    const ExplainPlan plan = runTask(connection->explain(QStringLiteral("DELETE FROM composite WHERE a = 1"), true));
    EXPECT_TRUE(plan.root);
    EXPECT_TRUE(plan.executionMs);
    EXPECT_EQ(cell(runTask(connection->execute(QStringLiteral("SELECT count(*) FROM composite"))).first(), 0, 0),
              QStringLiteral("2"));
    // Failing to plan is an exception, whereas execute() puts a statement's error into its result.
    EXPECT_THROW(runTask(connection->explain(QStringLiteral("SELEC 1"), false)), DatabaseError);

    const TableRef composite{database, QStringLiteral("composite"), false};
    EXPECT_EQ(runTask(connection->columns(composite)).size(), 2);
    EXPECT_EQ(runTask(connection->indexes(composite)).first().name, QStringLiteral("PRIMARY"));
    EXPECT_TRUE(runTask(connection->foreignKeys(composite)).isEmpty());
    EXPECT_TRUE(runTask(connection->tableDDL(composite)).startsWith(QLatin1String("CREATE TABLE")));
    EXPECT_EQ(runTask(connection->schemaTree()).first().name, database);
    // Found by the whole TableRef, so the sizes have to be listed under the explicit schema and
    // not under an empty one.
    EXPECT_TRUE(runTask(connection->tableSizes()).contains(composite));
    // The function has no schema of its own; the generated SQL has to fill in the connection's
    // database.
    const DBObject function{ObjectKind::function, std::nullopt, QStringLiteral("f"), {}, {}};
    EXPECT_EQ(connection->dropObjectSQL(function), QStringLiteral("DROP FUNCTION `%1`.`f`").arg(database));
    connection->close();
}

TEST_F(MySQLConnectionTest, ActivityListsTheOtherSessions)
{
    auto connection = open();
    auto busy = open();
    const quint64 busyId = connectionId(*busy);
    PendingRun run;
    auto task = run.start(busy, QStringLiteral("SELECT SLEEP(3)"));
    auto observer = connect();
    ASSERT_TRUE(waitUntilRunning(*observer, busyId, QStringLiteral("SELECT SLEEP")));

    const auto activity = runTask(connection->activity());
    ASSERT_TRUE(activity);
    QStringList names;
    for (const ColumnMeta &column : activity->columns)
        names << column.name;
    // The order matters as much as the names: the cells below are read by position, 0 for pid, 2
    // for app and 7 for query.
    EXPECT_EQ(names, QStringList({"pid", "user", "app", "client", "state", "duration", "wait", "query"}));
    const quint64 ownId = connectionId(*connection);
    bool sawBusy = false;
    for (qsizetype row = 0; row < activity->rows.size(); ++row) {
        // The session that asks must not list itself. Its id stays the same for as long as it is
        // connected, so learning it after the listing is fine.
        EXPECT_NE(cell(*activity, row, 0).toULongLong(), ownId);
        // Other sessions, such as the observer, may be listed too, so only the row of the busy one
        // is checked in detail.
        if (cell(*activity, row, 0).toULongLong() == busyId) {
            sawBusy = true;
            EXPECT_EQ(cell(*activity, row, 7), QStringLiteral("SELECT SLEEP(3)"));
            EXPECT_EQ(cell(*activity, row, 2), QString());
        }
    }
    EXPECT_TRUE(sawBusy);
    // Ends the sleep early. The run is then waited for, so nothing is outstanding when both
    // connections close.
    busy->cancel();
    ASSERT_TRUE(run.finish());
    busy->close();
    connection->close();
}

TEST_F(MySQLConnectionTest, CloseWaitsForTheRunningStatementThenEndsTheConnection)
{
    auto connection = open();
    PendingRun run;
    auto task = run.start(connection, QStringLiteral("SELECT SLEEP(0.5), 'finished'"));
    // close() may block until the statement has ended, and the coroutine needs this thread's event
    // loop to deliver the result. Closing from a second thread lets both go on at once.
    std::thread closer([&] { connection->close(); });
    ASSERT_TRUE(run.finish());
    closer.join();
    ASSERT_FALSE(run.error);
    // The label arrives only with a completed row, so closing did not cut the statement off.
    EXPECT_EQ(cell(run.results->first(), 0, 1), QStringLiteral("finished"));
    try {
        // After close() a call throws and gives no result list, with the same flag as a connection
        // that broke by itself.
        runTask(connection->execute(QStringLiteral("SELECT 1")));
        FAIL() << "a closed driver must fail as a lost connection";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("Connection lost"));
        EXPECT_TRUE(error.connectionLost);
    }
}
