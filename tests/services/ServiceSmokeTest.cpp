// The test servers themselves, reached through the client libraries the program uses,
// so that a broken service setup fails here first and plainly.
#include "support/TcpRelay.h"
#include "support/TestServices.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <bson/bson.h>
#include <libpq-fe.h>
#include <libsecret/secret.h>
#include <mongoc/mongoc.h>
#include <mysql.h>

#include <memory>

using namespace marlox::test;

namespace {

// Logs in to the test services with their own clients: libpq, the MySQL client library, mongoc,
// libsecret and an ssh process. The database and SSH tests read a service's settings and pass them
// to MARLOX_REQUIRE_SERVICE before dereferencing them. The PostgreSQL and tunnel tests share
// connectPostgres and selectOne, and hold the connection in a PGconnPtr, whose deleter here runs
// PQfinish even when a failed ASSERT leaves the test early.
struct PGconnCloser {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
using PGconnPtr = std::unique_ptr<PGconn, PGconnCloser>;

// Gives the first column of a one-row answer as text. An SQL error, no row or several rows give a
// null QString, which fails the callers' comparison with a number; an SQL NULL comes back as empty
// text.
QString selectOne(PGconn *conn, const char *sql)
{
    PGresult *result = PQexec(conn, sql);
    QString value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
        value = QString::fromUtf8(PQgetvalue(result, 0, 0));
    // PQgetvalue points into the result, so the text has to be copied into the QString before this
    // frees it.
    PQclear(result);
    return value;
}

// PQconnectdb blocks and hands back a connection object even when the login fails, so callers must
// check PQstatus. The port is separate from pg.port so that the tunnel test can pass its local
// end.
PGconnPtr connectPostgres(const PostgresServer &pg, int port, const QString &sslmode)
{
    // The values go in unquoted, so none may contain a space, a quote or a backslash.
    const QString keywords = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5 sslmode=%6 sslrootcert=%7 connect_timeout=10")
                                 .arg(pg.host).arg(port).arg(pg.user, pg.password, pg.database, sslmode, pg.caFile);
    return PGconnPtr(PQconnectdb(keywords.toUtf8().constData()));
}

} // namespace

TEST(ServiceSmoke, PostgresAcceptsVerifiedTlsAndScramLogin)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    // verify-full checks both the certificate chain against caFile and the host name, so pg.host
    // must be a name the certificate carries.
    auto conn = connectPostgres(*pg, pg->port, QStringLiteral("verify-full"));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    EXPECT_NE(PQsslInUse(conn.get()), 0);
    // The integer division drops the minor version: 150004 / 10000 gives 15.
    EXPECT_EQ(selectOne(conn.get(), "SELECT current_setting('server_version_num')::int / 10000"), QStringLiteral("15"));
    EXPECT_EQ(selectOne(conn.get(), "SELECT 1"), QStringLiteral("1"));
}

TEST(ServiceSmoke, PostgresRefusesAWrongPassword)
{
    auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    pg->password = QStringLiteral("not-the-password");
    auto conn = connectPostgres(*pg, pg->port, QStringLiteral("require"));
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD);
    // An unreachable server would also give CONNECTION_BAD; the message proves that the password
    // was what failed. It expects a server that reports in English.
    EXPECT_TRUE(QString::fromUtf8(PQerrorMessage(conn.get())).contains(QStringLiteral("password authentication failed")));
}

TEST(ServiceSmoke, MariaDBAcceptsVerifiedTls)
{
    const auto my = mysqlServer();
    MARLOX_REQUIRE_SERVICE(my, "MARLOX_TEST_MYSQL");
    MYSQL *conn = mysql_init(nullptr);
    const QByteArray ca = my->caFile.toUtf8();
    const my_bool verify = 1;
    // TLS options take effect when the connection is made, so they must be set before
    // mysql_real_connect.
    mysql_optionsv(conn, MYSQL_OPT_SSL_CA, ca.constData());
    mysql_optionsv(conn, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    const bool connected = mysql_real_connect(conn, my->host.toUtf8().constData(), my->user.toUtf8().constData(),
                                              my->password.toUtf8().constData(), my->database.toUtf8().constData(),
                                              unsigned(my->port), nullptr, 0);
    ASSERT_TRUE(connected) << mysql_error(conn);
    // The cipher is null on an unencrypted connection.
    EXPECT_NE(mysql_get_ssl_cipher(conn), nullptr);
    ASSERT_EQ(mysql_query(conn, "SELECT VERSION()"), 0) << mysql_error(conn);
    MYSQL_RES *result = mysql_store_result(conn);
    ASSERT_NE(result, nullptr);
    MYSQL_ROW row = mysql_fetch_row(result);
    EXPECT_TRUE(QString::fromUtf8(row[0]).startsWith(QStringLiteral("10.11"))) << row[0];
    mysql_free_result(result);
    mysql_close(conn);
}

TEST(ServiceSmoke, MongoWireServerAnswersPing)
{
    const auto uri = mongoUri();
    MARLOX_REQUIRE_SERVICE(uri, "MARLOX_TEST_MONGO");
    mongoc_init();
    bson_error_t error;
    mongoc_uri_t *parsed = mongoc_uri_new_with_error(uri->toUtf8().constData(), &error);
    ASSERT_NE(parsed, nullptr) << error.message;
    // Creating the client does not connect yet; the ping does. This limits how long it looks for a
    // server to 5 seconds.
    mongoc_uri_set_option_as_int32(parsed, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, 5000);
    mongoc_client_t *client = mongoc_client_new_from_uri(parsed);
    bson_t *ping = BCON_NEW("ping", BCON_INT32(1));
    bson_t reply;
    const bool ok = mongoc_client_command_simple(client, "admin", ping, nullptr, &reply, &error);
    EXPECT_TRUE(ok) << error.message;
    // The driver initialises reply even when the command fails, so it is destroyed either way.
    bson_destroy(&reply);
    bson_destroy(ping);
    mongoc_client_destroy(client);
    mongoc_uri_destroy(parsed);
}

TEST(ServiceSmoke, SecretServiceStoresAndReturnsAPassword)
{
    if (!secretServiceAvailable()) {
        if (servicesRequired())
            FAIL() << "MARLOX_TEST_SECRETS is not set but MARLOX_REQUIRE_SERVICES=1";
        GTEST_SKIP() << "MARLOX_TEST_SECRETS is not set; run inside scripts/with-secrets.sh";
    }
    static const SecretSchema schema = {"com.marlox.smoke",
                                        SECRET_SCHEMA_NONE,
                                        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    GError *error = nullptr;
    // The attributes are name and value pairs ended by a nullptr. The é checks that non-ASCII
    // UTF-8 survives the round trip.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Marlox smoke", "s3cr3t é",
                                           nullptr, &error, "account", "smoke", nullptr))
        << (error ? error->message : "");
    gchar *found = secret_password_lookup_sync(&schema, nullptr, &error, "account", "smoke", nullptr);
    // A lookup that finds nothing returns null without setting error, hence the guard in the
    // message.
    ASSERT_NE(found, nullptr) << (error ? error->message : "");
    EXPECT_STREQ(found, "s3cr3t é");
    secret_password_free(found);
    EXPECT_TRUE(secret_password_clear_sync(&schema, nullptr, &error, "account", "smoke", nullptr));
}

TEST(ServiceSmoke, SshForwardsALocalPortToPostgres)
{
    const auto ssh = sshServer();
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");

    const int localPort = TcpRelay::unusedPort();
    QProcess tunnel;
    tunnel.setProgram(QStringLiteral("ssh"));
    // BatchMode makes ssh fail instead of waiting for a prompt, and ExitOnForwardFailure makes it
    // exit if localPort was taken in the meantime. Either way the process ends, and the loop below
    // stops early.
    tunnel.setArguments({QStringLiteral("-N"), QStringLiteral("-p"), QString::number(ssh->port),
                         QStringLiteral("-i"), ssh->keyFile,
                         QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                         QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
                         QStringLiteral("-o"), QStringLiteral("ExitOnForwardFailure=yes"),
                         QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                         QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + ssh->knownHostsFile,
                         QStringLiteral("-L"), QStringLiteral("127.0.0.1:%1:%2:%3").arg(localPort).arg(pg->host).arg(pg->port),
                         ssh->user + QLatin1Char('@') + ssh->host});
    tunnel.start();
    ASSERT_TRUE(tunnel.waitForStarted(5000));

    // The forward exists once ssh has logged in; poll the way a tunnel owner would.
    PGconnPtr conn;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && tunnel.state() == QProcess::Running) {
        conn = connectPostgres(*pg, localPort, QStringLiteral("require"));
        if (PQstatus(conn.get()) == CONNECTION_OK)
            break;
        QThread::msleep(100);
    }
    // conn is still null if ssh exited before the first attempt; its error output then tells why.
    ASSERT_TRUE(conn && PQstatus(conn.get()) == CONNECTION_OK)
        << "ssh: " << tunnel.readAllStandardError().toStdString();
    EXPECT_EQ(selectOne(conn.get(), "SELECT 40 + 2"), QStringLiteral("42"));
    conn.reset();
    tunnel.terminate();
    tunnel.waitForFinished(5000);
}
