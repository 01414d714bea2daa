/*
 * Reads the addresses and credentials of the test servers from environment variables, afresh on
 * each call. For the SQL and SSH servers the host:port variable alone decides whether a server
 * counts as present; a missing user, password or file path just stays an empty string. The SQL
 * servers share one CA file variable.
 */
#include "support/TestServices.h"

namespace marlox::test {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

bool servicesRequired()
{
    return env("MARLOX_REQUIRE_SERVICES") == QLatin1String("1");
}

namespace {

// "host:port" as the service scripts write it.
bool splitHostPort(const QString &text, QString &host, int &port)
{
    // Splits at the last colon, so "db:5432" gives "db" and 5432. A missing colon (-1) and an
    // empty host (0) are both refused, as is a port that is not a number; the port's range is not
    // checked.
    const auto colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    port = text.mid(colon + 1).toInt(&ok);
    host = text.left(colon);
    return ok;
}

QString quoteKeywordValue(const QString &value)
{
    QString escaped = value;
    // Backslashes are doubled first; the other way round, those added before quotes would be
    // doubled too. The value it's becomes 'it\'s'.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

QString PostgresServer::keywords() const
{
    // The last three values go into one arg() call, so a "%5" inside a password is not taken for a
    // placeholder.
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(quoteKeywordValue(host))
        .arg(port)
        .arg(quoteKeywordValue(user), quoteKeywordValue(password), quoteKeywordValue(database));
}

std::optional<PostgresServer> postgresServer()
{
    PostgresServer s;
    if (!splitHostPort(env("MARLOX_TEST_PG"), s.host, s.port))
        return std::nullopt;
    s.user = env("MARLOX_TEST_PG_USER");
    s.password = env("MARLOX_TEST_PG_PASSWORD");
    s.database = env("MARLOX_TEST_PG_DATABASE");
    s.superUser = env("MARLOX_TEST_PG_SUPERUSER");
    s.superPassword = env("MARLOX_TEST_PG_SUPERPASSWORD");
    s.caFile = env("MARLOX_TEST_TLS_CA");
    return s;
}

namespace {

// The servers' variables share one shape: PREFIX=host:port, PREFIX_USER, and so on.
std::optional<MySQLServer> mysqlServerFrom(const QString &prefix)
{
    // The empty suffix reads the variable named by the prefix itself. The temporary Latin-1 bytes
    // live until env() has returned.
    const auto variable = [&](const char *suffix) { return env((prefix + QLatin1String(suffix)).toLatin1().constData()); };
    MySQLServer s;
    if (!splitHostPort(variable(""), s.host, s.port))
        return std::nullopt;
    s.user = variable("_USER");
    s.password = variable("_PASSWORD");
    s.database = variable("_DATABASE");
    s.caFile = env("MARLOX_TEST_TLS_CA");
    return s;
}

} // namespace

std::optional<MySQLServer> mysqlServer()
{
    return mysqlServerFrom(QStringLiteral("MARLOX_TEST_MYSQL"));
}

std::optional<MySQLServer> mysqlPlainServer()
{
    return mysqlServerFrom(QStringLiteral("MARLOX_TEST_MYSQL_PLAIN"));
}

std::optional<SSHServer> sshServer()
{
    SSHServer s;
    if (!splitHostPort(env("MARLOX_TEST_SSH"), s.host, s.port))
        return std::nullopt;
    s.user = env("MARLOX_TEST_SSH_USER");
    s.password = env("MARLOX_TEST_SSH_PASSWORD");
    s.keyFile = env("MARLOX_TEST_SSH_KEY");
    s.encryptedKeyFile = env("MARLOX_TEST_SSH_KEY_ENCRYPTED");
    s.keyPassphrase = env("MARLOX_TEST_SSH_KEY_PASSPHRASE");
    s.knownHostsFile = env("MARLOX_TEST_SSH_KNOWN_HOSTS");
    return s;
}

std::optional<QString> mongoUri()
{
    const QString uri = env("MARLOX_TEST_MONGO");
    if (uri.isEmpty())
        return std::nullopt;
    return uri;
}

bool secretServiceAvailable()
{
    // A bus address alone is not enough: the variable must also be exactly "1".
    return env("MARLOX_TEST_SECRETS") == QLatin1String("1") && !env("DBUS_SESSION_BUS_ADDRESS").isEmpty();
}

} // namespace marlox::test
