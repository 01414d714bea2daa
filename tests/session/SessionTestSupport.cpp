/*
 * Sets up the store, application model, connection records and connected sessions that session
 * tests start from. A record made from a test server's details goes to the harness, which saves it
 * through the model and hands back its session; connecting is a separate step. Asynchronous tasks
 * are run to their end here, so callers can write straight-line code.
 */
#include "session/SessionTestSupport.h"

#include "drivers/sqlite/SQLiteDB.h"
#include "model/ConnectionString.h"
#include "platform/Keychain.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace marlox::test {

AppHarness::AppHarness()
{
    // The store comes first because the model is built on a reference to it, and it must outlive
    // the model.
    store = std::make_unique<LocalStore>(folder.filePath(QStringLiteral("marlox.sqlite")));
    app = std::make_unique<AppModel>(*store);
}

AppHarness::~AppHarness()
{
    // Sessions go first; secrets of the test's connections must not linger in the keyring.
    // A test may have ended the model itself, as the program does when it quits.
    if (!app)
        return;
    // The records are copied while the model exists, as their ids are needed for the keyring after
    // it is gone.
    const QList<ConnectionConfig> configs = app->configs();
    for (Session *session : app->sessions())
        session->disconnect();
    app.reset();
    if (secretServiceAvailable()) {
        // Behind the model's own keyring writes.
        Keychain::queue().runAndWait([configs] {
            for (const ConnectionConfig &config : configs)
                Keychain::deleteAll(config.id);
        });
    }
}

Session *AppHarness::add(const ConnectionConfig &config, const std::optional<QString> &password)
{
    // The save has to be finished before the lookup, which finds the session by the record's id.
    runTask(app->save(config, password, std::nullopt));
    return app->session(config.id);
}

QList<HistoryEntry> AppHarness::history(const Session &session) const
{
    // At most 1000 rows are fetched; the store gives the newest first, hence the reversal.
    QList<HistoryEntry> entries = store->history(std::nullopt, session.id(), 1000);
    std::reverse(entries.begin(), entries.end());
    return entries;
}

QString makeSqliteFile(const QTemporaryDir &folder, const QString &setup)
{
    // A random name lets one folder hold several databases without a clash.
    const QString path = folder.filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".sqlite"));
    SQLiteDB db(path, false, true);
    if (!setup.isEmpty())
        db.exec(setup);
    return path;
}

ConnectionConfig sqliteConfig(const QString &path)
{
    ConnectionConfig config(QStringLiteral("file"), DatabaseKind::sqlite);
    config.filePath = path;
    return config;
}

ConnectionConfig postgresConfig(const PostgresServer &server)
{
    ConnectionConfig config(QStringLiteral("pg"), DatabaseKind::postgres);
    config.host = server.host;
    config.port = server.port;
    config.user = server.user;
    config.database = server.database;
    // Full verification checks the certificate chain and the host name, so the host must be one
    // the server's certificate names.
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = server.caFile;
    return config;
}

ConnectionConfig mariaDBConfig(const MySQLServer &server, const QString &database)
{
    ConnectionConfig config(QStringLiteral("maria"), DatabaseKind::mysql);
    config.host = server.host;
    config.port = server.port;
    config.user = server.user;
    config.database = database;
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = server.caFile;
    return config;
}

QString numberedRows(const QString &table, qint64 count, const QString &values)
{
    // With table t, count 3 and values "g, g * 2", s yields 1, 2, 3 and the rows are (1, 2), (2,
    // 4), (3, 6). Table and values are filled in by one call, so a percent sign with a digit
    // inside either is left alone.
    return QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) "
                          "INSERT INTO %2 SELECT %3 FROM s")
        .arg(count)
        .arg(table, values);
}

std::optional<ConnectionConfig> mongoConfig()
{
    const std::optional<QString> uri = mongoUri();
    // An address that cannot be parsed gives the same empty result as none at all.
    const std::optional<ParsedConnection> parsed = uri ? ConnectionString::parse(*uri) : std::nullopt;
    if (!parsed)
        return std::nullopt;
    return parsed->config;
}

std::unique_ptr<TabModel> queryTab(Session *session)
{
    TabState state;
    // The caller owns this tab; it is not opened through the session as newQueryTab would do.
    return std::make_unique<TabModel>(state, session);
}

QStringList logTexts(const Session &session)
{
    QStringList texts;
    for (const SessionMessage &message : session.messages())
        texts.append(message.text);
    return texts;
}

void connectOrFail(Session *session)
{
    runTask(session->connect());
    // A fatal assertion only leaves this function, so the caller runs on after a failure unless it
    // checks for one.
    ASSERT_EQ(session->state().kind(), SessionState::connected) << session->state().message().toStdString();
}

Session *connectedThroughTunnel(AppHarness &harness, const PostgresServer &pg, const SSHServer &ssh)
{
    ConnectionConfig config = postgresConfig(pg);
    config.ssh = SSHConfig{ssh.host, ssh.port, ssh.user, SSHAuth::keyFile, ssh.keyFile};
    Session *session = harness.add(config, pg.password);
    // The host key file must be set before connecting, when the tunnel is opened.
    session->setKnownHostsFile(ssh.knownHostsFile);
    connectOrFail(session);
    return session;
}

} // namespace marlox::test
