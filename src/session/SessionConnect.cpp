#include "session/Session.h"

#include "drivers/SQLiteConnection.h"
#include "drivers/mongo/MongoConnection.h"
#include "drivers/mysql/MySQLConnection.h"
#include "drivers/postgres/PostgresConnection.h"
#include "drivers/SerialQueue.h"
#include "model/SSHConfig.h"
#include "platform/Keychain.h"
#include "store/LocalStore.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <QCoroTimer>

#include <algorithm>

#include <chrono>

namespace marlox {

namespace {

using namespace std::chrono_literals;

// A secret must never reach the log or the state, even when a driver or a server echoes
// it back inside an error text.
QString withoutSecrets(QString text, std::initializer_list<const std::optional<QString> *> secrets)
{
    for (const std::optional<QString> *secret : secrets) {
        if (*secret && !(*secret)->isEmpty())
            text.replace(**secret, QStringLiteral("********"));
    }
    return text;
}

const QString kSupabaseDirectHint =
    QStringLiteral("Supabase direct connections are IPv6-only. On an IPv4 network they cannot connect: open Edit "
                   "Connection and switch to the Session pooler.");

QString describe(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error))
        return database->message;
    return QString::fromUtf8(error.what());
}

} // namespace

void Session::cancelAutoConnect()
{
    m_autoConnectAttempt = QUuid::createUuid();
    setAutoConnectCountdown(std::nullopt);
    m_autoConnectCancelled = true;
}

bool Session::autoConnectStillWanted(const QUuid &countdown) const
{
    return m_autoConnectAttempt == countdown && m_state.is(SessionState::disconnected) && m_app
        && m_app->selectedConnectionID() == m_id;
}

QCoro::Task<void> Session::autoConnectWhenVisible(CancelToken viewTask)
{
    if (!m_state.is(SessionState::disconnected) || m_autoConnectCancelled || !m_app
        || m_app->selectedConnectionID() != m_id)
        co_return;

    const QUuid countdown = QUuid::createUuid();
    m_autoConnectAttempt = countdown;
    const QPointer<Session> self(this);
    const auto clearCountdown = qScopeGuard([self, countdown] {
        if (self && self->m_autoConnectAttempt == countdown)
            self->setAutoConnectCountdown(std::nullopt);
    });

    if (viewTask.isCancelled())
        co_return;
    for (int seconds = 3; seconds >= 1; --seconds) {
        if (!autoConnectStillWanted(countdown))
            co_return;
        setAutoConnectCountdown(seconds);
        co_await QCoro::sleepFor(1s);
        if (!self || viewTask.isCancelled())
            co_return;
    }
    if (!autoConnectStillWanted(countdown))
        co_return;
    co_await connect();
}

QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> Session::readSecrets() const
{
    std::optional<ConnectionSecret> sshSecret;
    if (m_config.ssh) {
        switch (m_config.ssh->auth) {
        case SSHAuth::keyFile:
            sshSecret = ConnectionSecret::sshPassphrase;
            break;
        case SSHAuth::password:
            sshSecret = ConnectionSecret::sshPassword;
            break;
        case SSHAuth::agent:
            break;
        }
    }
    // The keyring answers over D-Bus and may wait for an unlock prompt: off the GUI thread.
    SerialQueue reader(QStringLiteral("marlox.keychain"));
    auto body = [id = m_id, sshSecret] {
        std::optional<QString> ssh;
        if (sshSecret)
            ssh = Keychain::get(keychainAccount(id, *sshSecret));
        return std::pair(Keychain::get(keychainAccount(id, ConnectionSecret::dbPassword)), ssh);
    };
    co_return co_await onQueue(reader, {}, {}, body);
}

QCoro::Task<void> Session::connect()
{
    cancelAutoConnect();
    if ((m_state.is(SessionState::connected) && m_connection) || m_state.is(SessionState::connecting))
        co_return;

    const QUuid attempt = QUuid::createUuid();
    setConnectionGeneration(attempt);
    setState(SessionState::makeConnecting());
    setHostKeyPrompt(std::nullopt);

    const QPointer<Session> self(this);
    const auto [dbPassword, sshSecret] = co_await readSecrets();
    if (!self || m_connectionGeneration != attempt)
        co_return;

    OpenedConnection opened;
    std::optional<QString> failure;
    try {
        opened = co_await m_opener(m_config, dbPassword, sshSecret);
    } catch (const std::exception &error) {
        failure = withoutSecrets(describe(error), {&dbPassword, &sshSecret});
    }

    if (!self || m_connectionGeneration != attempt) {
        // Superseded by a disconnect, an edit of the saved connection or a newer attempt.
        if (opened.connection)
            closeInBackground(std::move(opened), false);
        co_return;
    }
    if (failure) {
        setState(SessionState::failedWith(*failure));
        log(*failure, true);
        co_return;
    }

    setConnection(opened.connection);
    setSelectedDatabase(std::nullopt);
    setState(SessionState::makeConnected());
    log(QStringLiteral("Connected to ") + m_connection->serverInfo());
    co_await refreshSchema();
    if (self)
        clearTableTabErrors();
}

void Session::closeInBackground(OpenedConnection opened, bool cancelRunningFirst)
{
    // close() waits for the exchange running on the driver's queue, which may be a slow
    // statement on a slow server: the GUI thread never waits for it.
    QThreadPool::globalInstance()->start([opened = std::move(opened), cancelRunningFirst]() mutable {
        if (cancelRunningFirst)
            opened.connection->cancel();
        opened.connection->close();
        opened.connection.reset(); // the driver ends here unless a suspended call still holds it
    });
}

void Session::disconnect()
{
    if (m_changingRows) {
        log(QStringLiteral("Wait for the row change to finish before disconnecting."));
        return;
    }
    cancelAutoConnect();
    setConnectionGeneration(QUuid::createUuid());
    m_schemaRequest = QUuid::createUuid();
    setSchemaLoading(false);

    const bool statementsRunning = !m_running.isEmpty();
    // The runs' own tokens stop their calls exactly, also one that has not started yet,
    // which the driver's cancel alone would miss.
    cancelRuns([](const RunToken &) { return true; });
    m_runTokens.clear();
    if (std::shared_ptr<DatabaseConnection> connection = m_connection) {
        setConnection(nullptr);
        closeInBackground(OpenedConnection{std::move(connection)}, statementsRunning);
    }

    setRunning({});
    setInTransaction(false);
    setRowUndoHistory({});
    setState(SessionState::makeDisconnected());

    setSchemas({});
    setObjects({});
    setTableSizes({});
    clearTableCaches();
    resetTabsAfterDisconnect();
    log(QStringLiteral("Disconnected"));
}

void Session::handleConnectionFailure(const DatabaseError &error, const DatabaseConnection *from)
{
    if (!m_connection || m_connection.get() != from)
        return;
    if (!error.connectionLost && !error.message.startsWith(QStringLiteral("Connection lost")))
        return;

    std::shared_ptr<DatabaseConnection> lost = m_connection;
    setConnection(nullptr);
    setConnectionGeneration(QUuid::createUuid());
    m_schemaRequest = QUuid::createUuid();
    setSchemaLoading(false);
    clearTableCaches();

    const bool transactionWasOpen = m_inTransaction;
    setInTransaction(false);
    QString text = QStringLiteral("Connection lost: ") + error.message + QStringLiteral(". Reconnect to continue.");
    if (transactionWasOpen)
        text += QStringLiteral(" The previous transaction was interrupted; check its outcome before retrying writes.");
    setState(SessionState::failedWith(text));
    markTableTabsForReload();
    closeInBackground(OpenedConnection{std::move(lost)}, false);
}

QCoro::Task<void> Session::selectDatabase(QString name)
{
    const bool known = m_config.kind == DatabaseKind::mysql
        && std::any_of(m_schemas.cbegin(), m_schemas.cend(), [&](const SchemaInfo &schema) { return schema.name == name; });
    if (!known)
        throw DatabaseError(QStringLiteral("This database is no longer available. Refresh the database list."));
    if (m_switchingDatabase || m_changingRows || !m_running.isEmpty() || m_inTransaction)
        throw DatabaseError(QStringLiteral("Finish the running query or transaction before changing databases."));
    if (!m_connection)
        throw DatabaseError(QStringLiteral("Not connected"));

    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    const QPointer<Session> self(this);
    setSwitchingDatabase(true);
    const auto switchEnded = qScopeGuard([self] {
        if (self)
            self->setSwitchingDatabase(false);
    });

    const QString use = QStringLiteral("USE ") + SQLDialect(SQLDialect::mysql).quoteIdentifier(name);
    try {
        co_await connection->execute(use);
    } catch (const DatabaseError &error) {
        if (self)
            handleConnectionFailure(error, connection.get());
        throw;
    }
    if (!self || m_connection != connection)
        throw TaskCancelled();

    setSelectedDatabase(name);
    m_store.setSetting(databaseSettingKey(), name);
    setShowDatabasePicker(false);
}

QCoro::Task<std::shared_ptr<DatabaseConnection>> Session::openDriver(ConnectionConfig config,
                                                                   std::optional<QString> dbPassword,
                                                                   std::optional<quint16> tunnelPort)
{
    switch (config.kind) {
    case DatabaseKind::postgres: {
        QMap<QString, QString> params = PostgresConnection::params(config, dbPassword, tunnelPort);
        co_return co_await PostgresConnection::connect(std::move(params));
    }
    case DatabaseKind::mysql:
        co_return co_await MySQLConnection::open(std::move(config), std::move(dbPassword), tunnelPort);
    case DatabaseKind::mongo:
        co_return co_await MongoConnection::open(std::move(config), std::move(dbPassword), tunnelPort);
    case DatabaseKind::sqlite:
        break;
    }
    Q_UNREACHABLE();
}

QCoro::Task<OpenedConnection> Session::open(ConnectionConfig config, std::optional<QString> dbPassword,
                                            std::optional<QString> sshSecret)
{
    if (config.kind == DatabaseKind::sqlite) {
        // SSH settings mean nothing for a local file.
        const std::shared_ptr<DatabaseConnection> connection =
            co_await SQLiteConnection::open(expandTilde(config.filePath), config.readOnly);
        co_return OpenedConnection{connection};
    }

    // The SSH tunnel comes up here, before the driver, which then connects to 127.0.0.1
    // at the tunnel's local port. Until tunnels are built, a connection that asks for one
    // is refused rather than opened directly past its bastion.
    Q_UNUSED(sshSecret);
    if (config.ssh)
        throw DatabaseError(QStringLiteral("Connections through an SSH tunnel are not available yet."));
    const std::optional<quint16> tunnelPort;

    const bool directHostedPostgres = config.kind == DatabaseKind::postgres && config.supabase
        && config.supabase->mode == SupabaseMode::direct;
    std::optional<DatabaseError> failure;
    try {
        auto opening = openDriver(config, dbPassword, tunnelPort);
        const std::shared_ptr<DatabaseConnection> connection = co_await std::move(opening);
        co_return OpenedConnection{connection};
    } catch (const DatabaseError &error) {
        failure = error;
    }
    const QString lowered = failure->message.toLower();
    if (directHostedPostgres && !lowered.contains(QStringLiteral("password"))
        && !lowered.contains(QStringLiteral("authentication")))
        throw DatabaseError(failure->message + QStringLiteral("\n\n") + kSupabaseDirectHint);
    throw *failure;
}

} // namespace marlox
