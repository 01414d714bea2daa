/*
 * Turns a test server or file description into a connection config and hands it to connect(),
 * which adds a session, selects it in the app model and waits for its connect task before
 * returning it.
 */
#include "views/query/QueryTestSupport.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace marlox::viewtest {

Session *QueryHarness::connect(const ConnectionConfig &config, const std::optional<QString> &password)
{
    Session *session = add(config, password);
    app->setSelectedConnectionID(config.id);
    test::runTask(session->connect());
    // ADD_FAILURE records the failure without leaving the test, so a caller has to check for null
    // before using the session.
    if (!session->state().is(SessionState::connected)) {
        ADD_FAILURE() << "could not connect: " << session->state().message().toStdString();
        return nullptr;
    }
    return session;
}

Session *QueryHarness::sqlite(const QString &setup)
{
    return connect(test::sqliteConfig(test::makeSqliteFile(folder, setup)), std::nullopt);
}

Session *QueryHarness::postgres(const test::PostgresServer &server)
{
    return connect(test::postgresConfig(server), server.password);
}

Session *QueryHarness::mariaDB(const test::MySQLServer &server)
{
    return connect(test::mariaDBConfig(server, server.database), server.password);
}

Session *QueryHarness::mongo()
{
    std::optional<ConnectionConfig> config = test::mongoConfig();
    if (!config) {
        ADD_FAILURE() << "no MongoDB test server";
        return nullptr;
    }
    // The first 12 hex digits of a random id give each call its own database name, so runs sharing
    // one server do not see each other's data.
    config->database = QStringLiteral("query_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    return connect(*config, std::nullopt);
}

} // namespace marlox::viewtest
