#include "session/EngineClient.h"

#include "support/TestServices.h"

#include <QProcess>

namespace marlox::test {

std::optional<QString> loadWithEnginesClient(Engine engine, const ConnectedTabs &tabs, const QString &path,
                                             const QStringList &options, QByteArray *output)
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    switch (engine) {
    case Engine::sqlite:
        client.setStandardInputFile(path);
        client.start(QStringLiteral("sqlite3"), QStringList{QStringLiteral("-bail")} + options + QStringList{tabs.session->config().filePath});
        break;
    case Engine::postgres: {
        const std::optional<PostgresServer> server = postgresServer();
        client.start(QStringLiteral("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), path}
                                                 + options
                                                 + QStringList{QStringLiteral("-d"),
                                                               server->keywords() + QStringLiteral(" sslmode=require")});
        break;
    }
    case Engine::mariadb: {
        const std::optional<MySQLServer> server = mysqlServer();
        environment.insert(QStringLiteral("MYSQL_PWD"), server->password);
        client.setProcessEnvironment(environment);
        client.setStandardInputFile(path);
        client.start(QStringLiteral("mariadb"), QStringList{QStringLiteral("-h"), server->host, QStringLiteral("-P"),
                                                            QString::number(server->port), QStringLiteral("--protocol=TCP"),
                                                            QStringLiteral("-u"), server->user,
                                                            QStringLiteral("--ssl-ca=") + server->caFile}
                                                    + options + QStringList{QStringLiteral("--"), *tabs.schema});
        break;
    }
    }
    if (!client.waitForFinished(60000))
        return QStringLiteral("the client did not finish within a minute");
    if (output)
        *output = client.readAllStandardOutput();
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return QString::fromUtf8(client.readAllStandardError());
    return std::nullopt;
}

} // namespace marlox::test
