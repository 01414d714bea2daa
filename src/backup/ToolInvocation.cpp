#include "backup/ToolInvocation.h"

#include "drivers/mongo/MongoConnection.h"
#include "model/SSHConfig.h"

namespace marlox::ToolInvocations {

ToolEndpoint endpoint(const ConnectionConfig &config, std::optional<quint16> tunnelPort)
{
    ToolEndpoint endpoint;
    endpoint.kind = config.kind;
    endpoint.host = tunnelPort ? QStringLiteral("127.0.0.1") : config.host;
    endpoint.port = QString::number(tunnelPort ? qint64(*tunnelPort) : config.port);
    endpoint.user = config.user;
    endpoint.database = config.database;
    endpoint.sslMode = config.sslMode;
    endpoint.sslRootCert = config.sslRootCert.isEmpty() ? QString() : expandTilde(config.sslRootCert);
    if (config.kind == DatabaseKind::mongo)
        endpoint.mongoURI = MongoConnection::uri(config, std::nullopt, tunnelPort);
    return endpoint;
}

bool runsPsql(DatabaseKind kind, bool restore, const QString &chosenFile)
{
    // Until a file is chosen the sheet names pg_restore, the tool of the program's own backups.
    return restore && kind == DatabaseKind::postgres && !chosenFile.isEmpty()
        && !ToolCommands::isPostgresArchive(chosenFile);
}

ToolInvocation invocation(const ToolRunRequest &request)
{
    const ToolEndpoint where = endpoint(request.config, request.tunnelPort);
    const ToolFiles &files = request.files;
    ToolInvocation invocation;
    invocation.command = request.restore
        ? ToolCommands::restore(where, request.password, files, request.plainSQL)
        : ToolCommands::backup(where, request.password, files, !request.withoutEvents);

    // The temporary file only becomes the chosen one when the tool succeeds, and a
    // restore runs the private copy of the chosen one it checked; the user knows the run
    // by the file they chose.
    QStringList shown = ToolCommands::shownArguments(invocation.command.arguments);
    for (const QString &stand : {files.writtenFile, files.checkedCopy}) {
        if (stand.isEmpty())
            continue;
        for (QString &argument : shown) {
            if (argument.endsWith(stand))
                argument = argument.chopped(stand.size()) + files.chosenFile;
        }
    }
    invocation.shownLine = QStringLiteral("$ ") + files.program + QLatin1Char(' ') + shown.join(QLatin1Char(' '))
        + QLatin1Char('\n');
    return invocation;
}

} // namespace marlox::ToolInvocations
