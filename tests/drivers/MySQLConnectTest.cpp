// Opening MySQL and MariaDB connections: TLS by SSL mode, the plain retry of "prefer",
// login failures, read-only sessions and the refusal of LOAD DATA LOCAL.
#include "MySQLTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace marlox;
using namespace marlox::test;

namespace {

// The cipher the server sees on this connection; empty for a plain one.
QString serverSideCipher(MySQLSession &session)
{
    // The server is asked, not the client, so a connection that quietly fell back to plain shows
    // up as one. Each row is a name and its value, so the cipher sits in column 1; a missing row
    // and a NULL value both come back as the empty string.
    const auto rows = session.rawRows(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    return rows.isEmpty() ? QString() : rows.first().value(1).value_or(QString());
}

} // namespace

TEST_F(MySQLServerTest, ConnectsWithTheTlsTheModeAsksFor)
{
    struct Case {
        SSLMode mode;
        bool encrypted;
    };
    for (const Case c : {Case{SSLMode::disable, false}, Case{SSLMode::prefer, true}, Case{SSLMode::require, true},
                         Case{SSLMode::verifyFull, true}}) {
        SCOPED_TRACE(toString(c.mode).toStdString());
        auto session = connect(c.mode);
        // The negation turns "has a cipher" into a bool, so one check covers both directions:
        // disable must not encrypt, and prefer must encrypt when the server can.
        EXPECT_EQ(!serverSideCipher(*session).isEmpty(), c.encrypted);
        EXPECT_TRUE(session->isMariaDB());
        EXPECT_TRUE(session->serverInfo().startsWith(QLatin1String("MariaDB 10.11"))) << session->serverInfo().toStdString();
        EXPECT_NE(session->threadId(), 0u);
        // One row compared whole proves two things about a fresh session: it starts in the
        // fixture's database, and the server takes its statements as utf8mb4.
        EXPECT_EQ(session->rawRows(QStringLiteral("SELECT DATABASE(), @@character_set_client")).first(),
                  (MySQLSession::Row{database, QStringLiteral("utf8mb4")}));
    }
}

TEST_F(MySQLServerTest, VerifyFullRefusesACertificateItCannotCheck)
{
    MySQLParams p = params(SSLMode::verifyFull);
    // Only the CA is taken away from otherwise complete parameters, so the certificate check is
    // the one thing left that can fail.
    p.sslRootCert.clear(); // the test CA is not among the system's
    try {
        connectMySQL(p);
        FAIL() << "a certificate from an unknown CA must not verify";
    } catch (const DatabaseError &error) {
        EXPECT_FALSE(error.message.isEmpty());
        // No session existed yet, so a refused certificate must not be reported as a lost one.
        EXPECT_FALSE(error.connectionLost);
    }
    // The CA is still cleared here. That this connects, and with a cipher, shows the refusal above
    // came from the verification and not from a server without TLS.
    p.sslMode = SSLMode::require; // encrypts without checking who answers
    EXPECT_FALSE(serverSideCipher(*connectMySQL(p)).isEmpty());
}

TEST(MySQLPlainServer, PreferFallsBackToPlainAndRequireRefuses)
{
    const auto plain = mysqlPlainServer();
    // Has to stay ahead of the first `*plain`, which needs a configured server to dereference.
    MARLOX_REQUIRE_SERVICE(plain, "MARLOX_TEST_MYSQL_PLAIN");

    auto preferred = connectMySQL(mysqlParams(*plain, SSLMode::prefer));
    EXPECT_TRUE(serverSideCipher(*preferred).isEmpty());
    // An empty cipher alone could also come from a status query without rows; a real answer shows
    // that the session left after the fallback works.
    EXPECT_EQ(preferred->rawRows(QStringLiteral("SELECT 1")).first(), MySQLSession::Row{QStringLiteral("1")});

    // Whether the connector itself refuses or connects without a cipher depends on its
    // version; either way no plain connection comes back.
    for (const SSLMode mode : {SSLMode::require, SSLMode::verifyFull}) {
        SCOPED_TRACE(toString(mode).toStdString());
        try {
            connectMySQL(mysqlParams(*plain, mode));
            FAIL() << "a server without TLS must be refused";
        } catch (const DatabaseError &error) {
            // The first text is looked for inside a longer message, the second has to match whole.
            // Accepting both keeps the test independent of which side noticed the missing TLS.
            EXPECT_TRUE(error.message.contains(QLatin1String("server does not support it"))
                        || error.message == QLatin1String("SSL is required, but the connection is not encrypted."))
                << error.message.toStdString();
        }
    }
}

TEST_F(MySQLServerTest, LoginFailuresCarryTheServersMessageAndState)
{
    // Each set of parameters differs from the working one in a single field, so each failure below
    // has a single possible cause.
    MySQLParams wrongPassword = params();
    wrongPassword.password = QStringLiteral("not-the-password");
    MySQLParams missingDatabase = params();
    missingDatabase.database = uniqueName("marlox_missing");
    MySQLParams closedPort = params();
    closedPort.port = 1; // nothing listens there

    struct Case {
        const char *name;
        MySQLParams params;
        const char *messagePart;
        const char *sqlState;
    };
    // The first two states come from the server. With the closed port no server ever answers, so
    // the state is the client's general HY000.
    for (const Case &c : {Case{"password", wrongPassword, "Access denied", "28000"},
                          Case{"database", missingDatabase, "Unknown database", "42000"},
                          Case{"port", closedPort, "Can't connect", "HY000"}}) {
        SCOPED_TRACE(c.name);
        try {
            connectMySQL(c.params);
            FAIL() << "connecting must fail";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message.contains(QLatin1String(c.messagePart))) << error.message.toStdString();
            // Holds when the message carries no leading or trailing whitespace, so it can be shown
            // as it is.
            EXPECT_EQ(error.message, error.message.trimmed());
            EXPECT_EQ(error.sqlState, QString::fromLatin1(c.sqlState));
            EXPECT_FALSE(error.cancelled);
            // A login that never succeeded is neither cancelled nor a lost connection, even when
            // the port is closed.
            EXPECT_FALSE(error.connectionLost);
        }
    }
}

TEST_F(MySQLServerTest, ReadOnlyConnectionRefusesWrites)
{
    // The admin session creates the table, since the read-only session under test could not.
    exec(*admin, QStringLiteral("CREATE TABLE `%1`.t (a int)").arg(database));
    MySQLParams p = params();
    p.readOnly = true;
    auto session = connectMySQL(p);
    // A statement the server refuses does not throw here: run() returns normally and the error
    // sits in that statement's result, unlike the failed logins, which arrive as exceptions.
    const auto results = session->run(QStringLiteral("INSERT INTO t VALUES (1)"), std::nullopt);
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error);
    EXPECT_TRUE(results[0].error->message.contains(QLatin1String("READ ONLY"))) << results[0].error->message.toStdString();
    // Reads still work on the same session, and the zero shows that the refused INSERT left
    // nothing behind.
    EXPECT_EQ(session->rawRows(QStringLiteral("SELECT count(*) FROM t")).first(), MySQLSession::Row{QStringLiteral("0")});
}

TEST_F(MySQLServerTest, RefusesToSendLocalFilesToTheServer)
{
    ASSERT_EQ(admin->rawRows(QStringLiteral("SELECT @@local_infile")).first(), MySQLSession::Row{QStringLiteral("1")})
        << "the server must offer LOCAL INFILE for this test to mean anything";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("private line\n");
    // Closing writes the buffered line to disk. With an empty file the zero count at the end would
    // prove nothing.
    file.close();

    auto session = connect();
    exec(*session, QStringLiteral("CREATE TABLE t (line text)"));
    // The path goes through literal() because a temporary path may hold characters that need
    // quoting in SQL.
    const auto results = session->run(
        QStringLiteral("LOAD DATA LOCAL INFILE %1 INTO TABLE t").arg(session->literal(file.fileName())), std::nullopt);
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].error) << "the file was sent";
    // Asked on the same session, so it also shows that the refusal leaves the connection usable.
    EXPECT_EQ(session->rawRows(QStringLiteral("SELECT count(*) FROM t")).first(), MySQLSession::Row{QStringLiteral("0")});
}
