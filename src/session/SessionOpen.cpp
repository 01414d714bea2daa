/*
 * Opens a database connection from a configuration: SQLite straight from its file, the other
 * engines through an SSH tunnel when one is configured. open() returns the driver together with
 * its tunnel and stops the tunnel itself when the driver reports an error. testOpen() takes the
 * same path, reads the server info and closes again. setKnownHostsFile() installs open() as the
 * m_opener that Session::connect() calls.
 */
#include "session/Session.h"

#include "drivers/sqlite/SQLiteConnection.h"
#include "drivers/mongo/MongoConnection.h"
#include "drivers/mysql/MySQLConnection.h"
#include "drivers/postgres/PostgresConnection.h"
#include "model/SSHConfig.h"
#include "platform/SSHTunnel.h"

#include <QScopeGuard>

namespace marlox {

namespace {

const QString kSupabaseDirectHint =
    QStringLiteral("Supabase direct connections are IPv6-only. On an IPv4 network they cannot connect: open Edit "
                   "Connection and switch to the Session pooler.");

} // namespace

// The arguments are taken by value because the coroutine has to own them while it is suspended.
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
    // open() handles SQLite before it calls this function. Passing it here would reach
    // Q_UNREACHABLE, which is undefined behaviour.
    case DatabaseKind::sqlite:
        break;
    }
    Q_UNREACHABLE();
}

void Session::setKnownHostsFile(std::optional<QString> file)
{
    // The path is kept twice: trustHostAndConnect() writes accepted keys to the member's file, and
    // the opener passes its own copy to the tunnel. Both have to name the same file, or a key just
    // trusted would not be found by the next connect.
    m_knownHostsFile = file;
    m_opener = [file](ConnectionConfig config, std::optional<QString> dbPassword, std::optional<QString> sshSecret) {
        return Session::open(std::move(config), std::move(dbPassword), std::move(sshSecret), file);
    };
}

QCoro::Task<OpenedConnection> Session::open(ConnectionConfig config, std::optional<QString> dbPassword,
                                            std::optional<QString> sshSecret, std::optional<QString> knownHostsFile,
                                            CancelToken cancel)
{
    if (config.kind == DatabaseKind::sqlite) {
        // SSH settings mean nothing for a local file.
        const std::shared_ptr<DatabaseConnection> connection =
            co_await SQLiteConnection::open(expandTilde(config.filePath), config.readOnly);
        co_return OpenedConnection{connection};
    }

    // The SSH tunnel comes up first; the driver then connects to 127.0.0.1 at its local
    // port. A tunnel error (an unknown host key among them) is passed on unchanged and
    // no driver is tried.
    std::shared_ptr<SSHTunnel> tunnel;
    std::optional<quint16> tunnelPort;
    if (config.ssh) {
        auto tunnelling = SSHTunnel::open(*config.ssh, sshSecret, config.host, config.port, false, knownHostsFile,
                                          SSHTunnel::kDefaultTimeout, SSHPrograms::system(), cancel);
        tunnel = co_await std::move(tunnelling);
        tunnelPort = tunnel->localPort();
    }
    // A blocking connect cannot be interrupted, but one through the tunnel fails as soon
    // as the tunnel is gone.
    const CancelToken::HandlerId stopsTunnel =
        tunnel && cancel ? cancel.addHandler([weak = std::weak_ptr(tunnel)] {
            if (const std::shared_ptr<SSHTunnel> opened = weak.lock())
                opened->stop();
        })
                         : 0;
    // Runs on every way out. After a success the tunnel belongs to the caller, and a later cancel
    // of this token must no longer stop it.
    const auto unhook = qScopeGuard([cancel, stopsTunnel]() mutable {
        if (stopsTunnel)
            cancel.removeHandler(stopsTunnel);
    });

    const bool directHostedPostgres = config.kind == DatabaseKind::postgres && config.supabase
        && config.supabase->mode == SupabaseMode::direct;
    std::optional<DatabaseError> failure;
    try {
        cancel.throwIfCancelled();
        auto opening = openDriver(config, dbPassword, tunnelPort);
        const std::shared_ptr<DatabaseConnection> connection = co_await std::move(opening);
        // The driver connected although a cancel arrived meanwhile. The caller gets an exception
        // and no connection to close, so both parts are handed to the background close, which ends
        // the driver before the tunnel.
        if (cancel.isCancelled()) {
            closeInBackground(OpenedConnection{connection, tunnel}, false);
            throw TaskCancelled();
        }
        co_return OpenedConnection{connection, tunnel};
    } catch (const DatabaseError &error) {
        failure = error;
    }
    if (tunnel)
        tunnel->stop();
    // A cancel stops the tunnel, which makes the driver fail with an error of its own. Checking
    // here first reports the cancel and not that side effect.
    cancel.throwIfCancelled();
    const QString lowered = failure->message.toLower();
    // A message about the password or authentication means that the server answered, so advice
    // about IPv6 would mislead. "Password authentication failed" is thrown unchanged, while
    // "Network is unreachable" gets the hint appended.
    if (directHostedPostgres && !lowered.contains(QStringLiteral("password"))
        && !lowered.contains(QStringLiteral("authentication")))
        throw DatabaseError(failure->message + QStringLiteral("\n\n") + kSupabaseDirectHint);
    throw *failure;
}

QCoro::Task<QString> Session::testOpen(ConnectionConfig config, std::optional<QString> dbPassword,
                                       std::optional<QString> sshSecret, std::optional<QString> knownHostsFile,
                                       CancelToken cancel)
{
    auto opening = open(std::move(config), std::move(dbPassword), std::move(sshSecret), std::move(knownHostsFile),
                        std::move(cancel));
    OpenedConnection opened = co_await std::move(opening);
    // Read before the move below gives the connection away.
    const QString serverInfo = opened.connection->serverInfo();
    // Closed whether or not the caller still wants the answer.
    closeInBackground(std::move(opened), false);
    co_return serverInfo;
}

} // namespace marlox
