// The PostgreSQL driver through the driver interface against the real test server:
// connecting from a saved connection (plain, verified TLS, read-only), scripts, cancel
// from the GUI thread, lost connections, plans and activity.
#include "PostgresTestSupport.h"

#include "drivers/postgres/PostgresConnection.h"
#include "support/RunTask.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

using namespace marlox;
using namespace marlox::test;

namespace {

// The password is not part of the configuration; callers hand it to PostgresConnection::params
// separately. TLS is off here, so a test that is about TLS sets the mode and the root certificate
// itself.
ConnectionConfig configFor(const PostgresServer &server)
{
    ConnectionConfig config(QStringLiteral("test"), DatabaseKind::postgres);
    config.host = server.host;
    config.port = server.port;
    config.database = server.database;
    config.user = server.user;
    config.sslMode = SSLMode::disable;
    return config;
}

// A certificate authority of its own, which signed nothing the test server presents.
bool writeSelfSignedCertificate(const QString &path)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    // The returned name still belongs to the certificate, so the entry added below changes the
    // certificate directly and the name must not be freed.
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("other-ca"), -1, -1, 0);
    // Issuer and subject are the same name, which is what makes the certificate self-signed.
    X509_set_issuer_name(certificate, name);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from now for 24 * 3600 = 86400 seconds, ample for one test run.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    // The signature covers the fields set above, so signing comes last. X509_sign returns the
    // signature's length, or 0 on failure, hence the comparison with zero.
    bool written = X509_sign(certificate, key, EVP_sha256()) > 0;
    if (FILE *file = std::fopen(path.toLocal8Bit().constData(), "w")) {
        // The write is the left operand, so it happens even if signing failed, and the result is
        // true only when both worked.
        written = PEM_write_X509(file, certificate) == 1 && written;
        std::fclose(file);
    } else {
        written = false;
    }
    // Setting the public key did not hand over this function's own reference to the key, so both
    // objects are freed here.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return written;
}

// Drives the asynchronous connect to its end, so tests read as straight code. A failed connect
// arrives here as a thrown DatabaseError.
std::shared_ptr<PostgresConnection> connectTo(const QMap<QString, QString> &params)
{
    return runTask(PostgresConnection::connect(params));
}

// Turns the expected exception into a value that tests can inspect. ADD_FAILURE is used because
// FAIL returns without a value and does not compile in a function that has to return one.
DatabaseError connectError(const QMap<QString, QString> &params)
{
    try {
        connectTo(params);
    } catch (const DatabaseError &error) {
        return error;
    }
    ADD_FAILURE() << "the connect should have failed";
    return {};
}

// Each test gets its own connection, so temporary tables, open transactions and a killed backend
// stay within the test. Without a server connection remains null, and REQUIRE_PG has to come
// before its first use.
class PostgresConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = postgresServer();
        if (server)
            connection = connectTo(PostgresConnection::params(configFor(*server), server->password, std::nullopt));
    }
    void TearDown() override
    {
        // Runs after tests that closed the connection themselves too, so close has to accept a
        // second call.
        if (connection)
            connection->close();
    }

    // A statement the server rejects comes back as a result with its error set, whereas a lost
    // connection is thrown. Tests for the two cases therefore look in different places.
    QList<QueryResult> execute(const QString &script, std::optional<qint64> limit = std::nullopt)
    {
        return runTask(connection->execute(script, limit));
    }
    // A missing result, a missing row and a NULL all become an empty string, so a comparison with
    // an expected value such as "0" fails instead of crashing.
    QString scalar(const QString &sql) { return execute(sql).value(0).rows.value(0, 0).value_or(QString()); }
    ExplainPlan explain(const QString &sql, bool analyze) { return runTask(connection->explain(sql, analyze)); }
    DatabaseError explainError(const QString &sql, bool analyze)
    {
        try {
            explain(sql, analyze);
        } catch (const DatabaseError &error) {
            return error;
        }
        ADD_FAILURE() << "explain should have failed: " << sql.toStdString();
        return {};
    }

    std::optional<PostgresServer> server;
    std::shared_ptr<PostgresConnection> connection;
};

#define REQUIRE_PG() MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG")

} // namespace

// Uses plain TEST without the fixture: building the keywords needs no server, so this check runs
// everywhere.
TEST(PostgresParams, KeywordsFollowTheSavedConnection)
{
    ConnectionConfig config(QStringLiteral("p"), DatabaseKind::postgres);
    config.host = QStringLiteral("db.example.org");
    config.port = 6432;
    config.database = QStringLiteral("O'Brien");
    config.user = QStringLiteral("ann");
    config.sslMode = SSLMode::verifyFull;

    // Values stay as they were typed, with the port as text. The quote in O'Brien is not escaped,
    // because the result is a map of separate values and not one connection string.
    const QMap<QString, QString> plain{
        {QStringLiteral("host"), QStringLiteral("db.example.org")}, {QStringLiteral("port"), QStringLiteral("6432")},
        {QStringLiteral("dbname"), QStringLiteral("O'Brien")},       {QStringLiteral("user"), QStringLiteral("ann")},
        {QStringLiteral("sslmode"), QStringLiteral("verify-full")}, {QStringLiteral("application_name"), QStringLiteral("Marlox")},
        {QStringLiteral("connect_timeout"), QStringLiteral("10")},
        {QStringLiteral("keepalives"), QStringLiteral("1")},        {QStringLiteral("keepalives_idle"), QStringLiteral("20")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("5")}, {QStringLiteral("keepalives_count"), QStringLiteral("4")},
    };
    EXPECT_EQ(PostgresConnection::params(config, std::nullopt, std::nullopt), plain);
    EXPECT_EQ(PostgresConnection::params(config, QString(), std::nullopt), plain) << "an empty password is not sent";

    config.sslRootCert = QStringLiteral("/etc/ca.pem");
    config.readOnly = true;
    auto full = plain;
    full.insert(QStringLiteral("password"), QStringLiteral("pw"));
    full.insert(QStringLiteral("sslrootcert"), QStringLiteral("/etc/ca.pem"));
    full.insert(QStringLiteral("options"), QStringLiteral("-c default_transaction_read_only=on"));
    full[QStringLiteral("host")] = QStringLiteral("127.0.0.1");
    full[QStringLiteral("port")] = QStringLiteral("40001");
    EXPECT_EQ(PostgresConnection::params(config, QStringLiteral("pw"), quint16(40001)), full);
}

TEST_F(PostgresConnectionTest, VerifiedTlsWithTheTestAuthorityConnects)
{
    REQUIRE_PG();
    ConnectionConfig config = configFor(*server);
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = server->caFile;
    // The fixture's own connection has TLS switched off, so this test opens a second one.
    auto tls = connectTo(PostgresConnection::params(config, server->password, std::nullopt));
    EXPECT_TRUE(tls->serverInfo().startsWith(QLatin1String("PostgreSQL 15"))) << tls->serverInfo().toStdString();
    // Asks the server about its own end of this connection, which proves that the session is
    // encrypted and not merely that connecting worked.
    EXPECT_EQ(runTask(tls->execute(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), std::nullopt))
                  .value(0).rows.value(0, 0),
              QStringLiteral("t"));
    EXPECT_EQ(runTask(tls->execute(QStringLiteral("SHOW application_name"), std::nullopt)).value(0).rows.value(0, 0),
              QStringLiteral("Marlox"));
    // TearDown closes only the fixture's connection, so a test closes the extra ones it opens.
    tls->close();
}

TEST_F(PostgresConnectionTest, VerifiedTlsWithAnotherAuthorityFails)
{
    REQUIRE_PG();
    // The directory and the certificate in it are deleted when dir goes out of scope, so it has to
    // outlive the connect below.
    QTemporaryDir dir;
    const QString otherCA = dir.filePath(QStringLiteral("other-ca.crt"));
    ASSERT_TRUE(writeSelfSignedCertificate(otherCA));

    ConnectionConfig config = configFor(*server);
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = otherCA;
    const DatabaseError error = connectError(PostgresConnection::params(config, server->password, std::nullopt));
    EXPECT_TRUE(error.message.contains(QLatin1String("certificate verify failed"))) << error.message.toStdString();
    // The TLS handshake fails before the server can send an SQL error, so there is no state code.
    // Nothing was connected yet either, so this does not count as a lost connection.
    EXPECT_FALSE(error.sqlState);
    EXPECT_FALSE(error.connectionLost);
}

TEST_F(PostgresConnectionTest, AReadOnlyConnectionRefusesWrites)
{
    REQUIRE_PG();
    ConnectionConfig config = configFor(*server);
    config.readOnly = true;
    auto readOnly = connectTo(PostgresConnection::params(config, server->password, std::nullopt));
    // A read-only transaction in PostgreSQL refuses CREATE commands even for temporary tables, so
    // this tests the setting without risking a lasting change.
    const auto results = runTask(readOnly->execute(QStringLiteral("CREATE TEMP TABLE t (n int)"), std::nullopt));
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    // 25006 is the code for a write in a read-only transaction. It shows that the server refused
    // the statement, not the driver.
    EXPECT_EQ(results[0].error->sqlState, QStringLiteral("25006"));
    readOnly->close();
}

TEST_F(PostgresConnectionTest, UnreachableServerFailsWithLibpqsMessage)
{
    REQUIRE_PG();
    ConnectionConfig config = configFor(*server);
    config.port = 1; // nothing listens there
    const DatabaseError error = connectError(PostgresConnection::params(config, server->password, std::nullopt));
    EXPECT_TRUE(error.message.contains(QLatin1String("Connection refused"))) << error.message.toStdString();
}

// With "prefer" libpq tries TLS, then again without it, and reports both refusals: the
// user is told once that the password is wrong.
TEST_F(PostgresConnectionTest, AWrongPasswordIsReportedOnce)
{
    REQUIRE_PG();
    // prefer is the mode that can fail twice in one attempt; the other two make sure that merging
    // the messages does no harm when there is a single refusal.
    for (const SSLMode mode : {SSLMode::prefer, SSLMode::require, SSLMode::disable}) {
        SCOPED_TRACE(toString(mode).toStdString());
        ConnectionConfig config = configFor(*server);
        config.sslMode = mode;
        const DatabaseError error = connectError(PostgresConnection::params(config, QStringLiteral("wrong"), std::nullopt));
        EXPECT_EQ(error.message.count(QLatin1String("password authentication failed")), 1) << error.message.toStdString();
        const QStringList lines = error.message.split(u'\n');
        // A set drops duplicates, so equal sizes mean that no line of the message occurs twice.
        EXPECT_EQ(lines.size(), QSet<QString>(lines.cbegin(), lines.cend()).size()) << error.message.toStdString();
    }
}

TEST_F(PostgresConnectionTest, AThreeStatementScriptGivesThreeLabelledResults)
{
    REQUIRE_PG();
    // Semicolons inside a string and inside dollar quotes must not split a statement, comments
    // must not become part of one, and the empty statements at the end must not produce results.
    const QString script = QStringLiteral("-- three\nSELECT 1 AS a;\n/* two */ SELECT 'b;' AS b;\n\nSELECT $$;$$ AS c ;;");
    const auto results = execute(script);
    ASSERT_EQ(results.size(), 3);
    const QStringList statements{QStringLiteral("SELECT 1 AS a"), QStringLiteral("SELECT 'b;' AS b"), QStringLiteral("SELECT $$;$$ AS c")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].statement, statements[i]);
        ASSERT_TRUE(results[i].range);
        // The range points into the script as it was typed, without comments or the semicolon. The
        // first comment and its line break take 9 characters, so the first statement starts at 9
        // and is 13 long.
        EXPECT_EQ(script.mid(results[i].range->lowerBound, results[i].range->length()), statements[i]);
        EXPECT_EQ(results[i].rows.size(), 1);
        EXPECT_FALSE(results[i].error);
    }
    EXPECT_TRUE(execute(QStringLiteral("-- nothing\n;;")).isEmpty());
}

TEST_F(PostgresConnectionTest, NothingRunsAfterAFailingStatement)
{
    REQUIRE_PG();
    execute(QStringLiteral("CREATE TEMP TABLE touched (n int)"));
    const auto results = execute(QStringLiteral("SELECT 1; SELECT 1/0; INSERT INTO touched VALUES (3)"));
    // Two results for three statements: the failing one is reported last and the INSERT has no
    // entry. The count below confirms that it did not run either.
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].error);
    ASSERT_TRUE(results[1].error);
    // 22012 is division by zero.
    EXPECT_EQ(results[1].error->sqlState, QStringLiteral("22012"));
    EXPECT_EQ(results[1].statement, QStringLiteral("SELECT 1/0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM touched")), QStringLiteral("0"));
}

TEST_F(PostgresConnectionTest, RowLimitTruncatesOutsideAndInsideATransaction)
{
    REQUIRE_PG();
    const QString thousand = QStringLiteral("SELECT g FROM generate_series(1, 1000) g");
    // Each statement would return 1000 rows, so a limit of 500 has to cut it and say so. The
    // ASSERT inside leaves only this lambda, not the test.
    const auto check = [&](const QList<QueryResult> &results, int count) {
        ASSERT_EQ(results.size(), count);
        for (const auto &result : results) {
            EXPECT_FALSE(result.error);
            EXPECT_TRUE(result.truncated);
            EXPECT_EQ(result.rows.size(), 500);
        }
    };
    check(execute(thousand, 500), 1);
    // The limit applies to each statement separately: both return 500 rows, not 500 between them.
    check(execute(thousand + QStringLiteral("; ") + thousand, 500), 2);

    // However the limit is applied, it must not end a transaction the user opened. The table kept
    // is created inside it, so a rollback on the way would make the counts below fail.
    execute(QStringLiteral("BEGIN"));
    execute(QStringLiteral("CREATE TEMP TABLE kept AS SELECT 1 AS n"));
    check(execute(thousand, 500), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kept")), QStringLiteral("1"));
    EXPECT_FALSE(execute(QStringLiteral("COMMIT")).value(0).error);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kept")), QStringLiteral("1"));
}

TEST_F(PostgresConnectionTest, CancelFromTheGuiThreadStopsASleepingStatement)
{
    REQUIRE_PG();
    // The cancel is repeated until the statement answers: one that reaches the server
    // before the statement starts is ignored there.
    QTimer canceller;
    // The timer fires on this thread, so the test also shows that execute leaves the event loop
    // running while the statement sleeps.
    QObject::connect(&canceller, &QTimer::timeout, [this] { connection->cancel(); });
    canceller.start(100);
    const auto results = execute(QStringLiteral("SELECT pg_sleep(30)"));
    // Stopped before the next statement, because a later tick would cancel the SELECT 2 below.
    canceller.stop();
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    // 57014 is the code for a cancelled query. A cancel through the connection gives an ordinary
    // result with an error, and the connection stays usable afterwards.
    EXPECT_EQ(results[0].error->sqlState, QStringLiteral("57014"));
    EXPECT_TRUE(results[0].error->cancelled);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 2")), QStringLiteral("2"));
}

TEST_F(PostgresConnectionTest, ACancelledTokenStopsTheStatementOnTheServer)
{
    REQUIRE_PG();
    auto token = CancelToken::create();
    // The lambda holds a copy of the token, and cancelling the copy has to reach the one passed to
    // execute. The delay of 300 ms gives the statement time to start.
    QTimer::singleShot(300, [token]() mutable { token.cancel(); });
    // Without the server-side cancel this would sleep far beyond the test's time-out.
    EXPECT_THROW(runTask(connection->execute(QStringLiteral("SELECT pg_sleep(600)"), std::nullopt, token)), TaskCancelled);
    // An answer here shows that the server really gave up the sleep: one session runs one
    // statement at a time, so this would otherwise wait for it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT 3")), QStringLiteral("3"));
}

TEST_F(PostgresConnectionTest, ATerminatedBackendIsALostConnectionForScriptsAndCatalogReads)
{
    REQUIRE_PG();
    // A second session does the killing, so that connection finds out only when it is next used.
    auto other = openPostgresSession(*server);
    other->rawRows(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(connection->backendPID()));
    try {
        execute(QStringLiteral("SELECT 1"));
        FAIL() << "the terminated backend answered";
    } catch (const DatabaseError &error) {
        // A script throws here instead of returning a result with an error, because no further
        // statement can run on this connection.
        EXPECT_TRUE(error.message.startsWith(QLatin1String("Connection lost: "))) << error.message.toStdString();
    }
    try {
        runTask(connection->schemaTree());
        FAIL() << "the terminated backend answered a catalog read";
    } catch (const DatabaseError &error) {
        // The loss is already known by this second call, so only the prefix is compared and no
        // reason has to follow it.
        EXPECT_TRUE(error.message.startsWith(QLatin1String("Connection lost"))) << error.message.toStdString();
    }
}

TEST_F(PostgresConnectionTest, AfterCloseEveryCallIsALostConnection)
{
    REQUIRE_PG();
    // Closing twice and cancelling a closed connection must pass quietly, since neither call is
    // wrapped in a try block here.
    connection->close();
    connection->close();
    connection->cancel();
    try {
        execute(QStringLiteral("SELECT 1"));
        FAIL();
    } catch (const DatabaseError &error) {
        // No reason is known after a deliberate close, so nothing follows the colon. Catalog
        // reads, below, use the message without a colon; both texts are compared exactly.
        EXPECT_EQ(error.message, QStringLiteral("Connection lost: "));
    }
    try {
        runTask(connection->objects());
        FAIL();
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("Connection lost"));
    }
}

TEST_F(PostgresConnectionTest, ExplainReadsThePlanOfOneStatement)
{
    REQUIRE_PG();
    // Leading spaces, empty statements and a trailing comment do not count as further statements.
    // Without analyze nothing is executed, so there is no execution time.
    const auto plan = explain(QStringLiteral("  SELECT g FROM generate_series(1, 10) g ;; \n -- done\n"), false);
    ASSERT_TRUE(plan.root);
    EXPECT_FALSE(plan.executionMs);
    // The comment has no line break after it, so text appended directly behind the statement would
    // be swallowed by the comment.
    const auto analysed = explain(QStringLiteral("SELECT 1 -- a trailing comment"), true);
    EXPECT_TRUE(analysed.executionMs);
    EXPECT_TRUE(analysed.planningMs);
}

TEST_F(PostgresConnectionTest, ExplainRefusesAnythingButOneStatement)
{
    REQUIRE_PG();
    execute(QStringLiteral("CREATE TEMP TABLE target (n int)"));
    // analyze is on, so an INSERT that slipped through would really run and the count at the end
    // would be 1.
    const DatabaseError two = explainError(QStringLiteral("SELECT 1; INSERT INTO target VALUES (1)"), true);
    EXPECT_EQ(two.message, QStringLiteral("Explain takes one statement at a time; the text holds 2."));
    EXPECT_EQ(explainError(QStringLiteral(" -- only a comment\n;"), false).message, QStringLiteral("There is no statement to explain."));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM target")), QStringLiteral("0"));
}

TEST_F(PostgresConnectionTest, ExplainAnalyzeUndoesTheStatementOutsideATransaction)
{
    REQUIRE_PG();
    execute(QStringLiteral("CREATE TEMP TABLE target (n int CHECK (n > 0))"));
    // EXPLAIN ANALYZE executes its statement, so the row is really inserted for a moment; a count
    // of 0 shows that the driver undid it.
    explain(QStringLiteral("INSERT INTO target VALUES (1)"), true);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM target")), QStringLiteral("0"));

    // The CHECK rejects -1 with code 23514, which takes the path where the explained statement
    // itself fails and the clean-up still has to happen.
    const DatabaseError failed = explainError(QStringLiteral("INSERT INTO target VALUES (-1)"), true);
    EXPECT_EQ(failed.sqlState, QStringLiteral("23514"));
    // No transaction is left open behind the failed statement.
    const auto commit = execute(QStringLiteral("COMMIT"));
    ASSERT_EQ(commit.size(), 1);
    // With no transaction open, COMMIT succeeds with just this warning, so its presence is the
    // proof that nothing was left behind.
    EXPECT_EQ(commit[0].notices, QStringList{QStringLiteral("WARNING: there is no transaction in progress")});
}

TEST_F(PostgresConnectionTest, ExplainAnalyzeInsideAUserTransactionKeepsTheUsersWork)
{
    REQUIRE_PG();
    execute(QStringLiteral("CREATE TEMP TABLE target (n int CHECK (n > 0))"));
    execute(QStringLiteral("BEGIN"));
    execute(QStringLiteral("INSERT INTO target VALUES (1)"));

    // Row 2 must vanish while row 1 stays, so the driver may undo only its own part and not roll
    // back the whole transaction.
    explain(QStringLiteral("INSERT INTO target VALUES (2)"), true);
    // PostgreSQL aborts the whole transaction on an error unless it is rolled back to a savepoint,
    // so this failure is the harder case for the user's work.
    const DatabaseError failed = explainError(QStringLiteral("INSERT INTO target VALUES (-3)"), true);
    EXPECT_EQ(failed.sqlState, QStringLiteral("23514"));

    // The transaction is still open and usable, holding only the user's row.
    const auto inside = execute(QStringLiteral("SELECT n FROM target ORDER BY n"));
    ASSERT_EQ(inside.size(), 1);
    ASSERT_FALSE(inside[0].error);
    EXPECT_EQ(inside[0].rows.toList(), (QList<ResultRow>{{0, {QStringLiteral("1")}}}));
    EXPECT_FALSE(execute(QStringLiteral("COMMIT")).value(0).error);
    // Read again after the commit, to show that the user's row was really kept: of the values 1, 2
    // and -3 only 1 is left.
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(n::text, ',') FROM target")), QStringLiteral("1"));
}

// Catalog reads run while the user has a transaction open (a schema refresh, a structure
// section); one that fails must not abort it, or the user's COMMIT would roll back.
TEST_F(PostgresConnectionTest, AFailingCatalogReadLeavesTheUsersTransactionUsable)
{
    REQUIRE_PG();
    execute(QStringLiteral("CREATE TEMP TABLE kept (n int)"));
    execute(QStringLiteral("BEGIN"));
    execute(QStringLiteral("INSERT INTO kept VALUES (1)"));

    const TableRef missing{QStringLiteral("public"), QStringLiteral("no_such_table"), false};
    // Two different reads fail in a row, so the transaction has to survive more than one failure,
    // and the successful schemaTree after them too.
    EXPECT_THROW(runTask(connection->columns(missing)), DatabaseError);
    EXPECT_THROW(runTask(connection->tableDDL(missing)), DatabaseError);
    EXPECT_FALSE(runTask(connection->schemaTree()).isEmpty()) << "a read that succeeds still answers";

    // In an aborted transaction the server would refuse this INSERT, so its success is the real
    // check.
    const auto inside = execute(QStringLiteral("INSERT INTO kept VALUES (2)"));
    ASSERT_FALSE(inside.value(0).error) << inside.value(0).error->message.toStdString();
    EXPECT_FALSE(execute(QStringLiteral("COMMIT")).value(0).error);
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(n::text, ',' ORDER BY n) FROM kept")), QStringLiteral("1,2"));
}

TEST_F(PostgresConnectionTest, ExplainErrorsArePlacedInTheExplainedText)
{
    REQUIRE_PG();
    // The error position has to fit the text as typed. The emoji is one character to the server
    // but two units in a QString, and the line break and two spaces in front count as well.
    // nosuchcolumn is at index 16, so the position, counted from 1, is 17.
    const QString text = QStringLiteral("\n  SELECT '\U0001F600', nosuchcolumn");
    const DatabaseError error = explainError(text, true);
    EXPECT_EQ(error.sqlState, QStringLiteral("42703"));
    EXPECT_EQ(error.position, text.indexOf(QLatin1String("nosuchcolumn")) + 1);
}

TEST_F(PostgresConnectionTest, ActivityListsTheOtherSessionsOfTheDatabase)
{
    REQUIRE_PG();
    // Other sessions may be using the same database, so a unique application name marks the one
    // this test opened.
    const QString application = uniqueName(QStringLiteral("activity"));
    auto keywords = postgresKeywords(*server);
    keywords.insert(QStringLiteral("application_name"), application);
    PostgresSession other;
    other.connect(keywords);

    const auto activity = runTask(connection->activity());
    ASSERT_TRUE(activity);
    QStringList names;
    for (const auto &column : activity->columns)
        names.append(column.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("pid"), QStringLiteral("user"), QStringLiteral("app"), QStringLiteral("client"),
                                  QStringLiteral("state"), QStringLiteral("duration"), QStringLiteral("wait"), QStringLiteral("query")}));
    bool sawOther = false;
    for (const auto &row : activity->rows) {
        // The connection leaves itself out of the list. Column 0 is the pid and column 2 the
        // application name, in the order checked above.
        EXPECT_NE(row.values.value(0), QString::number(connection->backendPID()));
        sawOther = sawOther || row.values.value(2) == application;
    }
    EXPECT_TRUE(sawOther);
}
