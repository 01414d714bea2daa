#include "session/Session.h"

#include "platform/SSHTunnel.h"

#include "concurrency/OnQueue.h"
#include "concurrency/RunDetached.h"
#include "model/SecretRedaction.h"
#include "platform/Keychain.h"
#include "session/ConnectFailureText.h"
#include "store/LocalStore.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>

namespace marlox {

namespace {

QString describe(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error))
        return database->message;
    return QString::fromUtf8(error.what());
}

} // namespace

QCoro::Task<Session::Secrets> Session::readSecrets() const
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
    auto body = [id = m_id, sshSecret] {
        Secrets secrets;
        if (sshSecret) {
            KeychainRead read = Keychain::read(keychainAccount(id, *sshSecret));
            secrets.sshSecret = std::move(read.secret);
            secrets.keyringFailure = std::move(read.failure);
        }
        KeychainRead read = Keychain::read(keychainAccount(id, ConnectionSecret::dbPassword));
        secrets.dbPassword = std::move(read.secret);
        if (!secrets.keyringFailure)
            secrets.keyringFailure = std::move(read.failure);
        return secrets;
    };
    co_return co_await onQueue(Keychain::queue(), {}, {}, body);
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
    const Secrets secrets = co_await readSecrets();
    if (!self || m_connectionGeneration != attempt)
        co_return;

    OpenedConnection opened;
    std::optional<QString> failure;
    std::optional<SSHTunnelError> hostKeyRefusal;
    try {
        auto opening = m_opener(m_config, secrets.dbPassword, secrets.sshSecret);
        opened = co_await std::move(opening);
    } catch (const SSHTunnelError &error) {
        failure = withoutSecrets(error.localizedDescription(), {&secrets.dbPassword, &secrets.sshSecret});
        if (error.hostKeyVerificationFailed())
            hostKeyRefusal = error;
    } catch (const std::exception &error) {
        failure = withoutSecrets(describe(error), {&secrets.dbPassword, &secrets.sshSecret});
    }

    if (!self || m_connectionGeneration != attempt) {
        // Superseded by a disconnect, an edit of the saved connection or a newer attempt.
        if (opened.connection)
            closeInBackground(std::move(opened), false);
        co_return;
    }
    if (hostKeyRefusal) {
        const QString text = withoutSecrets(hostKeyRefusal->stderrText, {&secrets.dbPassword, &secrets.sshSecret});
        setState(SessionState::failedWith(text));
        log(text, true);
        // A changed key may be an impostor: ssh's warning is shown and nothing offers to
        // trust the new key.
        if (!hostKeyRefusal->hostKeyChanged())
            co_await askToTrustHostKey(attempt);
        co_return;
    }
    // A keyring that could not be read says nothing about what is saved.
    if (failure && secrets.keyringFailure)
        failure = withUnreadableKeyringText(*secrets.keyringFailure, *failure);
    else if (failure && !secrets.dbPassword && refusedForMissingPassword(*failure))
        failure = withoutSavedPasswordText(*failure);
    if (failure) {
        setState(SessionState::failedWith(*failure));
        log(*failure, true);
        co_return;
    }

    setConnection(opened.connection);
    m_tunnel = opened.tunnel;
    watchTunnel();
    setSelectedDatabase(std::nullopt);
    setState(SessionState::makeConnected());
    log(QStringLiteral("Connected to ") + m_connection->serverInfo());
    co_await refreshSchema();
    if (self)
        m_tabList->clearTableErrors();
}

QCoro::Task<void> Session::askToTrustHostKey(QUuid attempt)
{
    const QString host = m_config.ssh ? m_config.ssh->host : QString();
    const qint64 port = m_config.ssh ? m_config.ssh->port : 22;
    const QPointer<Session> self(this);
    auto scanning = SSHTunnel::hostKeyFingerprint(host, port);
    const std::optional<HostKeyScan> scan = co_await std::move(scanning);
    if (!self || m_connectionGeneration != attempt)
        co_return;
    m_hostKeyScan = scan ? std::make_shared<HostKeyScan>(*scan) : nullptr;
    setHostKeyPrompt(HostKeyPrompt{host, port, scan ? scan->fingerprint : QStringLiteral("(could not fetch fingerprint)")});
}

QCoro::Task<void> Session::trustHostAndConnect()
{
    if (!m_hostKeyPrompt)
        co_return;
    setHostKeyPrompt(std::nullopt);
    const std::shared_ptr<HostKeyScan> scan = std::exchange(m_hostKeyScan, nullptr);
    // Only keys the user has seen are written; without a fingerprint there is nothing
    // the user could have checked.
    std::optional<QString> failure;
    if (!scan) {
        failure = QStringLiteral("The server's host key could not be read, so it cannot be trusted. Connect again to retry.");
    } else {
        try {
            SSHTunnel::trustHost(*scan, m_knownHostsFile);
        } catch (const SSHTunnelError &error) {
            failure = error.localizedDescription();
        } catch (const std::exception &error) {
            failure = describe(error);
        }
    }
    if (failure) {
        setState(SessionState::failedWith(*failure));
        log(*failure, true);
        co_return;
    }
    co_await connect();
}

namespace {

std::atomic<int> g_closesPending{0};

// Runs on the GUI thread, which owns the ssh child: the tunnel stops only once the driver
// has closed, so that a polite goodbye to the server still travels through it.
QCoro::Task<void> closeThenStopTunnel(OpenedConnection opened, bool cancelRunningFirst)
{
    ++g_closesPending;
    if (const std::shared_ptr<DatabaseConnection> connection = opened.connection) {
        // A server-side cancel may wait on the network; the close queues behind the
        // statement it stops.
        if (cancelRunningFirst)
            runDetached([connection] { connection->cancel(); });
        co_await connection->closeAsync();
    }
    if (opened.tunnel)
        opened.tunnel->stop();
    --g_closesPending;
}

} // namespace

bool Session::backgroundClosesPending()
{
    return g_closesPending.load() > 0 || SSHTunnel::stoppingCount() > 0;
}

void Session::closeInBackground(OpenedConnection opened, bool cancelRunningFirst)
{
    // Nobody awaits the close: the coroutine keeps the driver and the tunnel alive until
    // it ends.
    closeThenStopTunnel(std::move(opened), cancelRunningFirst);
}

void Session::disconnect()
{
    if (m_changingRows) {
        log(QStringLiteral("Wait for the row change to finish before disconnecting."));
        return;
    }
    cancelAutoConnect();
    setConnectionGeneration(QUuid::createUuid());
    m_schemaCache->abandonLoad();

    const bool statementsRunning = !m_running.isEmpty();
    // The runs' own tokens stop their calls exactly, also one that has not started yet,
    // which the driver's cancel alone would miss.
    cancelRuns([](const RunToken &) { return true; });
    m_runTokens.clear();
    if (std::shared_ptr<DatabaseConnection> connection = m_connection) {
        setConnection(nullptr);
        closeInBackground(OpenedConnection{std::move(connection), std::exchange(m_tunnel, nullptr)}, statementsRunning);
    }

    setRunning({});
    setInTransaction(false);
    setRowUndoHistory({});
    setState(SessionState::makeDisconnected());

    m_schemaCache->clear();
    m_tabList->resetAfterDisconnect();
    log(QStringLiteral("Disconnected"));
}

void Session::watchTunnel()
{
    if (!m_tunnel)
        return;
    // An idle session would otherwise show "connected" over a dead tunnel until the
    // next statement failed.
    const std::weak_ptr<SSHTunnel> watched = m_tunnel;
    // Queued: failing the session stops the tunnel, which must not happen inside its
    // process's own signal.
    QObject::connect(
        m_tunnel.get(), &SSHTunnel::ended, this,
        [this, watched](const QString &reason) {
            if (m_tunnel && m_tunnel == watched.lock())
                failStalled(tunnelClosedText(reason));
        },
        Qt::QueuedConnection);
}

void Session::handleConnectionFailure(const DatabaseError &error, const DatabaseConnection *from)
{
    if (!m_connection || m_connection.get() != from)
        return;
    if (!error.losesConnection())
        return;

    std::shared_ptr<DatabaseConnection> lost = m_connection;
    setConnection(nullptr);
    setConnectionGeneration(QUuid::createUuid());
    m_schemaCache->abandonLoad();
    m_schemaCache->clearTables();

    // A dead tunnel shows first as the engine's socket or TLS error, which names no cause.
    // The short wait is paid only for a lost connection through a tunnel whose ssh lives on.
    constexpr std::chrono::milliseconds kTunnelEndGrace{100};
    const QString reason = m_tunnel && m_tunnel->hasExited(kTunnelEndGrace) ? tunnelClosedText(m_tunnel->endReason())
                                                                             : error.message;
    const bool transactionWasOpen = m_inTransaction;
    setInTransaction(false);
    setState(SessionState::failedWith(connectionLostText(reason, transactionWasOpen)));
    m_tabList->markTablesForReload();
    closeInBackground(OpenedConnection{std::move(lost), std::exchange(m_tunnel, nullptr)}, false);
}

QCoro::Task<void> Session::selectDatabase(QString name)
{
    const bool known = m_config.kind == DatabaseKind::mysql
        && m_schemaCache->holds(name);
    if (!known)
        throw DatabaseError(QStringLiteral("This database is no longer available. Refresh the database list."));
    if (m_switchingDatabase || m_changingRows || !m_running.isEmpty() || m_inTransaction || m_bulkWriter)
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

} // namespace marlox
