#include "session/Session.h"

#include "drivers/SQLiteConnection.h"
#include "drivers/mongo/MongoConnection.h"
#include "drivers/mysql/MySQLConnection.h"
#include "drivers/postgres/PostgresConnection.h"
#include "model/SSHConfig.h"

namespace marlox {

namespace {

const QString kSupabaseDirectHint =
    QStringLiteral("Supabase direct connections are IPv6-only. On an IPv4 network they cannot connect: open Edit "
                   "Connection and switch to the Session pooler.");

} // namespace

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
