#include "views/query/QueryTestSupport.h"

#include "drivers/sqlite/SQLiteDB.h"
#include "platform/Keychain.h"
#include "support/RunTask.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace marlox::viewtest {

QueryHarness::QueryHarness()
{
    store = std::make_unique<LocalStore>(folder.filePath(QStringLiteral("marlox.sqlite")));
    app = std::make_unique<AppModel>(*store);
}

QueryHarness::~QueryHarness()
{
    const QList<ConnectionConfig> configs = app->configs();
    for (Session *session : app->sessions())
        session->disconnect();
    app.reset();
    if (test::secretServiceAvailable()) {
        // Behind the model's own keyring writes.
        Keychain::queue().runAndWait([configs] {
            for (const ConnectionConfig &config : configs)
                Keychain::deleteAll(config.id);
        });
    }
}

Session *QueryHarness::connect(const ConnectionConfig &config, const std::optional<QString> &password)
{
    test::runTask(app->save(config, password, std::nullopt));
    app->setSelectedConnectionID(config.id);
    Session *session = app->session(config.id);
    test::runTask(session->connect());
    if (!session->state().is(SessionState::connected)) {
        ADD_FAILURE() << "could not connect: " << session->state().message().toStdString();
        return nullptr;
    }
    return session;
}

Session *QueryHarness::sqlite(const QString &setup)
{
    const QString path = folder.filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".sqlite"));
    {
        SQLiteDB db(path, false, true);
        if (!setup.isEmpty())
            db.exec(setup);
    }
    ConnectionConfig config(QStringLiteral("file"), DatabaseKind::sqlite);
    config.filePath = path;
    return connect(config, std::nullopt);
}

Session *QueryHarness::postgres(const test::PostgresServer &server)
{
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    config.host = server.host;
    config.port = server.port;
    config.user = server.user;
    config.database = server.database;
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = server.caFile;
    return connect(config, server.password);
}

Session *QueryHarness::mariaDB(const test::MySQLServer &server)
{
    ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
    config.host = server.host;
    config.port = server.port;
    config.user = server.user;
    config.database = server.database;
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = server.caFile;
    return connect(config, server.password);
}

} // namespace marlox::viewtest
