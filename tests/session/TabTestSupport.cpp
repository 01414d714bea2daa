/*
 * Makes the connected sessions that the tab tests run on, and cleans up after them. Each factory
 * prepares its database and goes through connect(), which wraps the opener so that the connection
 * is recorded in `opened`, where connection() finds it. The server factories that run statements
 * then clear the recorded scripts, so a test sees only what it caused itself. `schema` links the
 * rest: tableTab addresses tables through it, and the destructor drops what it names.
 */
#include "session/TabTestSupport.h"

#include "support/RunTask.h"
#include "support/SqlEngines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace marlox::test {

std::unique_ptr<ConnectedTabs> ConnectedTabs::sqlite(const QString &setup, TestConnectionOptions options)
{
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<ConnectedTabs> tabs(new ConnectedTabs);
    // The setup goes into the file before the session opens it, so there are no recorded scripts
    // to clear.
    tabs->connect(sqliteConfig(makeSqliteFile(tabs->harness.folder, setup)), std::nullopt, std::move(options));
    return tabs;
}

std::unique_ptr<ConnectedTabs> ConnectedTabs::postgres(const QString &setup, TestConnectionOptions options)
{
    const std::optional<PostgresServer> server = postgresServer();
    if (!server)
        return nullptr;
    std::unique_ptr<ConnectedTabs> tabs(new ConnectedTabs);
    tabs->connect(postgresConfig(*server), server->password, std::move(options));
    // Twelve hexadecimal digits of a fresh UUID keep test runs that share the server out of each
    // other's schemas.
    const QString name = QStringLiteral("tabs_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    tabs->schema = name;
    const QString quoted = u'"' + name + u'"';
    tabs->exec(QStringLiteral("CREATE SCHEMA ") + quoted);
    if (!setup.isEmpty())
        tabs->exec(QString(setup).replace(u'@', quoted));
    tabs->connection().scripts.clear();
    return tabs;
}

std::unique_ptr<ConnectedTabs> ConnectedTabs::mariadb(const QString &setup, TestConnectionOptions options)
{
    const std::optional<MySQLServer> server = mysqlServer();
    if (!server)
        return nullptr;
    std::unique_ptr<ConnectedTabs> tabs(new ConnectedTabs);
    tabs->connect(mariaDBConfig(*server, server->database), server->password, std::move(options));
    if (!setup.isEmpty())
        tabs->exec(setup);
    tabs->connection().scripts.clear();
    return tabs;
}

std::unique_ptr<ConnectedTabs> ConnectedTabs::mariadbOwnDatabase(const QString &setup, TestConnectionOptions options)
{
    const std::optional<MySQLServer> server = mysqlServer();
    if (!server)
        return nullptr;
    // The test account may create only databases named "marlox_…".
    const QString name = uniqueName(QStringLiteral("marlox_tabs"));
    {
        // The session selects this database as it connects, so the database has to exist first and
        // is made over a separate engine. The block closes that engine before the session opens.
        const std::unique_ptr<SqlEngine> engine = openMariaDBEngine();
        if (!engine || !engine->run(QStringLiteral("CREATE DATABASE `%1`").arg(name)).error.isEmpty())
            return nullptr;
    }
    // Keeps the other databases of the shared server out of the session's view, unless the test
    // made its own choice.
    if (!options.visibleSchemas)
        options.visibleSchemas = QStringList{name};
    std::unique_ptr<ConnectedTabs> tabs(new ConnectedTabs);
    tabs->schema = name;
    tabs->connect(mariaDBConfig(*server, name), server->password, std::move(options));
    if (!setup.isEmpty())
        tabs->exec(QString(setup).replace(u'@', u'`' + name + u'`'));
    tabs->connection().scripts.clear();
    return tabs;
}

const char *engineName(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return "PostgreSQL";
    case Engine::mariadb: return "MariaDB";
    case Engine::sqlite: return "SQLite";
    }
    return "";
}

std::unique_ptr<ConnectedTabs> ConnectedTabs::open(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return postgres(QString());
    case Engine::mariadb: return mariadb();
    case Engine::sqlite: return sqlite(QString());
    }
    return nullptr;
}

std::unique_ptr<ConnectedTabs> ConnectedTabs::mongo()
{
    const std::optional<ConnectionConfig> config = mongoConfig();
    if (!config)
        return nullptr;
    std::unique_ptr<ConnectedTabs> tabs(new ConnectedTabs);
    tabs->connect(*config, std::nullopt, {});
    // MongoDB creates a database with its first write, so choosing a name is enough and nothing is
    // sent here.
    tabs->schema = QStringLiteral("tabs") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    return tabs;
}

ConnectedTabs::~ConnectedTabs()
{
    // Without a schema the fixture made nothing of its own, and without a connection no statement
    // could be sent.
    if (!schema || !session->connection())
        return;
    if (session->config().kind == DatabaseKind::mongo) {
        // A database goes with its last collection.
        for (const SchemaInfo &database : runTask(session->connection()->schemaTree())) {
            if (database.name != *schema)
                continue;
            for (const TableInfo &collection : database.tables)
                exec(SQLDialect::mongoCollection(collection.ref) + QStringLiteral(".drop()"));
        }
    } else if (session->config().kind == DatabaseKind::mysql) {
        exec(QStringLiteral("DROP DATABASE `%1`").arg(*schema));
    } else
        exec(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(*schema));
}

void ConnectedTabs::connect(ConnectionConfig config, std::optional<QString> password, TestConnectionOptions options)
{
    session = harness.add(config);
    // Every connection opened from here on is appended to `opened`, a reconnect's too, and
    // connection() reads the last one.
    const ConnectionOpener wrapped = testOpener(std::move(options), opened);
    // The password goes straight to the driver; the keyring plays no part here.
    session->setOpener([wrapped, password](ConnectionConfig config, std::optional<QString>,
                                           std::optional<QString> sshSecret) {
        return wrapped(std::move(config), password, std::move(sshSecret));
    });
    // The opener has to be in place before this, since connecting uses it.
    connectOrFail(session);
}

std::unique_ptr<TabModel> ConnectedTabs::tableTab(const QString &table, qint64 pageSize) const
{
    TabState state;
    // For SQLite and mariadb() `schema` is empty, so the table is named without one.
    state.kind = TabKind::forTable(TableRef{schema, table, false});
    state.title = table;
    state.pageSize = pageSize;
    return std::make_unique<TabModel>(state, session);
}

std::unique_ptr<TabModel> ConnectedTabs::queryTab(const QString &sql) const
{
    TabState state;
    state.sql = sql;
    return std::make_unique<TabModel>(state, session);
}

QList<QueryResult> ConnectedTabs::exec(const QString &sql) const
{
    const QList<QueryResult> results = runTask(session->run(sql, std::nullopt, nullptr, false));
    // A failed statement marks the test as failed but does not stop it; the results are returned
    // either way.
    for (const QueryResult &result : results)
        EXPECT_FALSE(result.error) << result.error->message.toStdString() << " in " << sql.toStdString();
    return results;
}

QStringList ConnectedTabs::sent(const QString &prefix) const
{
    QStringList texts;
    // Covers only the latest connection, in the order of sending; the prefix is compared with
    // case.
    for (const QString &script : connection().scripts) {
        if (script.startsWith(prefix))
            texts.append(script);
    }
    return texts;
}

void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    // Events get up to 5 ms a turn and the short sleep keeps the loop from using a whole core, so
    // the end can overshoot a little. With 0 no event is handled at all, and -1 would never
    // expire.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace marlox::test
