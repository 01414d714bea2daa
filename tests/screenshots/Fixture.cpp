#include "Fixture.h"

#include "support/TestServices.h"

#include <QHash>
#include <QUrl>

namespace marlox::screenshots {

namespace {

QHash<QString, Prepare> &registry()
{
    static QHash<QString, Prepare> scenarios;
    return scenarios;
}

ConnectionConfig named(const QString &name, DatabaseKind kind, EnvironmentColor color)
{
    ConnectionConfig config(name, kind);
    config.color = color;
    return config;
}

} // namespace

Scenario::Scenario(const char *name, Prepare prepare)
{
    registry().insert(QString::fromUtf8(name), std::move(prepare));
}

const Prepare *findScenario(const QString &name)
{
    const auto found = registry().constFind(name);
    return found == registry().constEnd() ? nullptr : &*found;
}

QUuid Fixture::add(ConnectionConfig config, std::optional<QString> password)
{
    app.save(config, password, std::nullopt);
    return config.id;
}

QUuid Fixture::postgres(const QString &name, EnvironmentColor color)
{
    const std::optional<test::PostgresServer> pg = test::postgresServer();
    ConnectionConfig config = named(name, DatabaseKind::postgres, color);
    if (pg) {
        config.host = pg->host;
        config.port = pg->port;
        config.user = pg->user;
        config.database = pg->database;
        config.sslMode = SSLMode::verifyFull;
        config.sslRootCert = pg->caFile;
    }
    return add(config, pg ? std::optional(pg->password) : std::nullopt);
}

QUuid Fixture::mariaDB(const QString &name, EnvironmentColor color, const QString &database)
{
    const std::optional<test::MySQLServer> my = test::mysqlServer();
    ConnectionConfig config = named(name, DatabaseKind::mysql, color);
    if (my) {
        config.host = my->host;
        config.port = my->port;
        config.user = my->user;
        config.database = database;
    }
    return add(config, my ? std::optional(my->password) : std::nullopt);
}

QUuid Fixture::mongo(const QString &name, EnvironmentColor color)
{
    ConnectionConfig config = named(name, DatabaseKind::mongo, color);
    if (const std::optional<QString> uri = test::mongoUri()) {
        const QUrl url(*uri);
        config.host = url.host();
        config.port = url.port(27017);
    }
    return add(config);
}

QUuid Fixture::sqlite(const QString &name, const QString &file, EnvironmentColor color)
{
    ConnectionConfig config = named(name, DatabaseKind::sqlite, color);
    config.filePath = file;
    return add(config);
}

void Fixture::savedConnections()
{
    postgres(QStringLiteral("Orders (PostgreSQL)"), EnvironmentColor::red);
    if (const std::optional<test::MySQLServer> my = test::mysqlServer())
        mariaDB(QStringLiteral("Shop (MariaDB)"), EnvironmentColor::yellow, my->database);
    mongo(QStringLiteral("Events (MongoDB)"), EnvironmentColor::teal);
    sqlite(QStringLiteral("Local notes (SQLite)"), notesFile);
    ConnectionConfig readOnly = named(QStringLiteral("Reports (read-only)"), DatabaseKind::sqlite, EnvironmentColor::blue);
    readOnly.filePath = notesFile;
    readOnly.readOnly = true;
    add(readOnly);
}

ConnectionConfig Fixture::config(const QUuid &id) const
{
    for (const ConnectionConfig &config : app.configs()) {
        if (config.id == id)
            return config;
    }
    return {};
}

} // namespace marlox::screenshots
