#include "views/query/QueryTestSupport.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace marlox::viewtest {

Session *QueryHarness::connect(const ConnectionConfig &config, const std::optional<QString> &password)
{
    Session *session = add(config, password);
    app->setSelectedConnectionID(config.id);
    test::runTask(session->connect());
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

} // namespace marlox::viewtest
