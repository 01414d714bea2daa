// Cancelling and terminating other sessions of the server from a session, on the real
// PostgreSQL: a refused request must not cost the user their open transaction.
#include "session/SessionTestSupport.h"
#include "support/RunTask.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A second login to the same server beside the session under test, used both as a target to stop
// and as an outside witness. The constructor blocks until the connection is open and its backend's
// process id is known, so `pid` can go straight into a stop request. The destructor closes the
// connection also when the server has already ended it.
struct ServerClient {
    std::shared_ptr<DatabaseConnection> connection;
    QString pid;

    // The config is taken by value because the user is overwritten here; the caller's copy keeps
    // the test role and is reused for further clients.
    ServerClient(ConnectionConfig config, const QString &user, const QString &password)
    {
        config.user = user;
        connection = runTask(Session::open(config, password, std::nullopt)).connection;
        pid = runTask(connection->execute(QStringLiteral("SELECT pg_backend_pid()"))).value(0).rows.value(0, 0).value_or(QString());
    }
    ~ServerClient() { connection->close(); }
    // Finds out by a round trip, since a connection the server has ended may notice nothing until
    // it is used. Only a DatabaseError counts as dead; any other exception goes on to the test.
    bool answers()
    {
        try {
            runTask(connection->execute(QStringLiteral("SELECT 1")));
            return true;
        } catch (const DatabaseError &) {
            return false;
        }
    }
};

// Counts as the given connection sees the table, so a connection outside the session's transaction
// counts committed rows only. The name goes into the SQL unquoted and has to be a plain
// identifier.
qint64 countRows(DatabaseConnection &connection, const QString &table)
{
    const QList<QueryResult> results = runTask(connection.execute(QStringLiteral("SELECT count(*) FROM ") + table));
    return results.value(0).rows.value(0, 0).value_or(QString()).toLongLong();
}

} // namespace

// One session goes through all the cases in turn. In each it opens a transaction with an INSERT,
// asks the server to stop another session, then commits, and a separate connection checks that the
// row arrived.
TEST(ServerSessionStop, TerminatingInsideAnOpenTransactionLeavesItCommittable)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    const ConnectionConfig config = postgresConfig(*server);
    // Id128 gives the UUID as bare hex digits, so twelve of them after the prefix form a name that
    // needs no quotes and does not collide with another run.
    const QString table = QStringLiteral("stop_probe_") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    struct Case {
        const char *name;
        bool superuser; // the test role may not signal a superuser's session
        Session::ServerSessionStop how;
        bool otherSurvives;
    };
    const Case cases[] = {
        {"refused terminate", true, Session::ServerSessionStop::terminate, true},
        {"refused cancel", true, Session::ServerSessionStop::cancelQuery, true},
        {"allowed terminate", false, Session::ServerSessionStop::terminate, false},
    };

    AppHarness harness;
    Session *session = harness.add(config, server->password);
    connectOrFail(session);
    // The superuser creates and owns the table, hence the GRANT to the test role. This connection
    // never joins the session's transaction, which makes its row counts a test of the commit.
    ServerClient reader(config, server->superUser, server->superPassword);
    runTask(reader.connection->execute(QStringLiteral("CREATE TABLE %1 (id int); GRANT ALL ON %1 TO %2")
                                           .arg(table, server->user)));

    // Each case commits one row, so the counts to find are 1, 2 and 3.
    qint64 expected = 0;
    for (const Case &step : cases) {
        SCOPED_TRACE(step.name);
        // Each case gets a fresh target, owned by the superuser where the refusal is wanted and by
        // the test role itself where the signal is allowed.
        ServerClient other(config, step.superuser ? server->superUser : server->user,
                           step.superuser ? server->superPassword : server->password);
        // With auto-commit off the INSERT opens a transaction that is still open when the stop
        // request goes out on the same connection.
        session->setAutoCommit(false);
        const QList<QueryResult> inserted =
            runTask(session->run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table), std::nullopt, nullptr, true));
        ASSERT_FALSE(inserted.value(0).error);
        ASSERT_TRUE(session->inTransaction());

        // True here means that the request was taken up, not that the server obeyed: the refused
        // cases return it as well.
        EXPECT_TRUE(runTask(session->stopServerSession(other.pid, step.how)));
        if (step.otherSurvives) {
            EXPECT_TRUE(other.answers());
        } else {
            // The server ends the session as soon as its process sees the signal.
            QDeadlineTimer deadline(5000);
            // Asks every 50 ms for at most five seconds. The loop can also end by the deadline, so
            // the check after it asks once more.
            while (other.answers() && !deadline.hasExpired())
                QThread::msleep(50);
            EXPECT_FALSE(other.answers());
        }

        // If the refusal had aborted the transaction, PostgreSQL would answer this COMMIT with a
        // rollback and the row would be missing from the count below.
        runTask(session->endTransaction(Session::TransactionKeyword::commit));
        EXPECT_EQ(logTexts(*session).last(), QStringLiteral("Committed"));
        EXPECT_EQ(countRows(*reader.connection, table), ++expected);
    }
    // Neither request is the user's own work.
    const QList<HistoryEntry> history = harness.history(*session);
    EXPECT_TRUE(std::none_of(history.cbegin(), history.cend(), [](const HistoryEntry &entry) {
        return entry.sql.contains(QStringLiteral("pg_terminate_backend")) || entry.sql.contains(QStringLiteral("pg_cancel_backend"));
    }));
    runTask(reader.connection->execute(QStringLiteral("DROP TABLE ") + table));
}

// Watches the session from the server's side: the statement last received on its backend must stay
// the marker, whatever malformed process id is passed.
TEST(ServerSessionStop, AProcessIdThatIsNotPlainDigitsSendsNothing)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    const ConnectionConfig config = postgresConfig(*server);
    AppHarness harness;
    Session *session = harness.add(config, server->password);
    connectOrFail(session);
    const QString ownPid =
        runTask(session->run(QStringLiteral("SELECT pg_backend_pid()"), std::nullopt, nullptr, false)).value(0).rows.value(0, 0).value_or(QString());
    ASSERT_FALSE(ownPid.isEmpty());
    // The last statement the server received from the session, as the server tells it.
    ServerClient observer(config, server->user, server->password);
    // Reads over a second connection, because a query on the session itself would become its own
    // last statement. The observer logs in as the same role, since pg_stat_activity hides the
    // query text of other roles from an ordinary user.
    const auto lastReceived = [&] {
        const QString sql = QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = ") + ownPid;
        return runTask(observer.connection->execute(sql)).value(0).rows.value(0, 0).value_or(QString());
    };
    const QString marker = QStringLiteral("SELECT 'the last statement before the requests'");
    runTask(session->run(marker, std::nullopt, nullptr, false));
    // Proves that the probe sees the session's statements; without this, an unchanged answer later
    // would say nothing.
    ASSERT_EQ(lastReceived(), marker);

    const qsizetype logged = session->messages().size();
    // Besides an injected statement, a sign and a leading space, the list holds two Arabic-Indic
    // digits. Unicode counts those as decimal digits, so a check such as QChar::isDigit would let
    // them through.
    for (const char *pid : {"", "12; DROP TABLE x", "-1", " 42", "\u0664\u0662"}) {
        for (const auto how : {Session::ServerSessionStop::cancelQuery, Session::ServerSessionStop::terminate}) {
            // False tells the caller that the process id was turned down before any request was
            // made.
            EXPECT_FALSE(runTask(session->stopServerSession(QString::fromUtf8(pid), how))) << pid;
            EXPECT_EQ(lastReceived(), marker) << pid;
        }
    }
    // A process id turned down this way leaves no line in Messages either, unlike a request the
    // server refuses.
    EXPECT_EQ(session->messages().size(), logged);
}

// Each request leaves its line in Messages: what was asked of which server session, and
// how the server answered; a refusal is an error line with the server's reason.
TEST(ServerSessionStop, EachRequestAndItsOutcomeIsLogged)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    const ConnectionConfig config = postgresConfig(*server);
    AppHarness harness;
    Session *session = harness.add(config, server->password);
    connectOrFail(session);
    ServerClient other(config, server->user, server->password);
    ServerClient superuser(config, server->superUser, server->superPassword);

    // The order matters: `other` is cancelled first and terminated last, because its process id is
    // of no use afterwards. It is idle when the cancel arrives, and PostgreSQL still reports
    // success, as the signal was delivered.
    const struct {
        const char *name;
        QString pid;
        Session::ServerSessionStop how;
        QString text; // the whole line, or its start for a server's own reason
        bool isError;
    } cases[] = {
        {"allowed cancel", other.pid, Session::ServerSessionStop::cancelQuery,
         QStringLiteral("Cancelled the running statement of server session %1.").arg(other.pid), false},
        {"refused cancel", superuser.pid, Session::ServerSessionStop::cancelQuery,
         QStringLiteral("Server session %1 was not cancelled: ").arg(superuser.pid), true},
        {"no such session", QStringLiteral("999999"), Session::ServerSessionStop::terminate,
         QStringLiteral("Server session 999999 was not terminated: the server has no such session."), true},
        {"allowed terminate", other.pid, Session::ServerSessionStop::terminate,
         QStringLiteral("Terminated server session %1.").arg(other.pid), false},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(runTask(session->stopServerSession(step.pid, step.how)));
        ASSERT_FALSE(session->messages().isEmpty());
        const SessionMessage &line = session->messages().last();
        // A prefix match, so that the server's own wording after the colon stays out of the test;
        // for the other rows the text is the whole line.
        EXPECT_TRUE(line.text.startsWith(step.text)) << line.text.toStdString();
        EXPECT_EQ(line.isError, step.isError);
    }
}

// Inside a transaction a failed statement has aborted, the request's savepoint is refused
// and the request is never sent: Messages says so, not that the session was stopped.
TEST(ServerSessionStop, ARequestInsideAnAbortedTransactionIsLoggedAsNotSent)
{
    const auto server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    const ConnectionConfig config = postgresConfig(*server);
    AppHarness harness;
    Session *session = harness.add(config, server->password);
    connectOrFail(session);
    ServerClient other(config, server->user, server->password);
    // With auto-commit off the first SELECT opens the transaction, and the division by zero then
    // aborts it. The session still counts itself inside it until the rollback at the end.
    session->setAutoCommit(false);
    runTask(session->run(QStringLiteral("SELECT 1"), std::nullopt, nullptr, true));
    ASSERT_TRUE(runTask(session->run(QStringLiteral("SELECT 1/0"), std::nullopt, nullptr, true)).value(0).error);
    ASSERT_TRUE(session->inTransaction());

    // True again although nothing reached the other session: the outcome is told by the log line,
    // and `other` still answers afterwards.
    EXPECT_TRUE(runTask(session->stopServerSession(other.pid, Session::ServerSessionStop::terminate)));
    ASSERT_FALSE(session->messages().isEmpty());
    const SessionMessage &line = session->messages().last();
    EXPECT_TRUE(line.text.startsWith(QStringLiteral("Server session %1 was not terminated: ").arg(other.pid)))
        << line.text.toStdString();
    EXPECT_TRUE(line.isError);
    EXPECT_TRUE(other.answers());
    runTask(session->endTransaction(Session::TransactionKeyword::rollback));
}

TEST(ServerSessionStop, MariaDBRefusalsAreLoggedWithTheServersReason)
{
    const auto server = mysqlServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_MYSQL");
    AppHarness harness;
    Session *session = harness.add(mariaDBConfig(*server, server->database), server->password);
    connectOrFail(session);
    // MariaDB answers an unknown thread with an error instead of a false result, and its message
    // must follow the session's own prefix word for word.
    EXPECT_TRUE(runTask(session->stopServerSession(QStringLiteral("999999"), Session::ServerSessionStop::cancelQuery)));
    ASSERT_FALSE(session->messages().isEmpty());
    EXPECT_EQ(session->messages().last().text,
              QStringLiteral("Server session 999999 was not cancelled: Unknown thread id: 999999"));
    EXPECT_TRUE(session->messages().last().isError);
}
