#include "backup/ToolCommand.h"

#include "model/SQLDialect.h"

#include <QFile>
#include <QRegularExpression>

namespace marlox::ToolCommands {

namespace {

QStringList postgresConnection(const ToolEndpoint &endpoint)
{
    // --no-password: a tool that finds the password wrong must fail, not wait for an
    // answer on a terminal nobody watches.
    return {QStringLiteral("-h"), endpoint.host, QStringLiteral("-p"), endpoint.port, QStringLiteral("-U"),
            endpoint.user, QStringLiteral("--no-password")};
}

// A restore writes over what the archive holds, and owns what it makes.
QStringList postgresRestoreOptions()
{
    return {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner")};
}

QMap<QString, QString> postgresEnvironment(const ToolEndpoint &endpoint, const QString &password)
{
    QMap<QString, QString> environment{{QStringLiteral("PGPASSWORD"), password},
                                       {QStringLiteral("PGSSLMODE"), toString(endpoint.sslMode)}};
    if (!endpoint.sslRootCert.isEmpty())
        environment.insert(QStringLiteral("PGSSLROOTCERT"), endpoint.sslRootCert);
    return environment;
}

// The option file must come first: the tools read --defaults-extra-file only there.
// --protocol=TCP keeps "localhost" from meaning the local socket, which may belong to
// another server; the TLS options mirror what the driver does with the same settings.
QStringList mysqlConnection(const ToolEndpoint &endpoint, const ToolFiles &files,
                            const QString &optionFileArgument = QStringLiteral("--defaults-extra-file="))
{
    QStringList arguments{optionFileArgument + files.optionFile,
                          QStringLiteral("-h"),
                          endpoint.host,
                          QStringLiteral("-P"),
                          endpoint.port,
                          QStringLiteral("--protocol=TCP"),
                          QStringLiteral("-u"),
                          endpoint.user};
    switch (endpoint.sslMode) {
    case SSLMode::disable:
        arguments.append(QStringLiteral("--skip-ssl"));
        break;
    case SSLMode::prefer:
        break;
    case SSLMode::require:
        arguments.append(QStringLiteral("--ssl"));
        break;
    case SSLMode::verifyFull:
        arguments.append({QStringLiteral("--ssl"), QStringLiteral("--ssl-verify-server-cert")});
        break;
    }
    if (endpoint.sslMode != SSLMode::disable && !endpoint.sslRootCert.isEmpty())
        arguments.append(QStringLiteral("--ssl-ca=") + endpoint.sslRootCert);
    return arguments;
}

// The client that runs a restore file reads no option file but the restore's own and
// reads in utf8mb4, as the driver does: no delimiter, init command, character set or
// reading of commands from the user's option files changes what it does with the file,
// which the restore checks before it runs.
QStringList mysqlRestoreClient(const ToolEndpoint &endpoint, const ToolFiles &files)
{
    QStringList arguments = mysqlConnection(endpoint, files, QStringLiteral("--defaults-file="));
    arguments.append(QStringLiteral("--default-character-set=utf8mb4"));
    return arguments;
}

QStringList mongoConnection(const ToolEndpoint &endpoint, const ToolFiles &files)
{
    return {QStringLiteral("--config=") + files.optionFile, QStringLiteral("--uri=") + endpoint.mongoURI};
}

} // namespace

ToolCommand backup(const ToolEndpoint &endpoint, const QString &password, const ToolFiles &files, bool events)
{
    ToolCommand command;
    command.program = files.program;
    switch (endpoint.kind) {
    case DatabaseKind::postgres:
        command.arguments = postgresConnection(endpoint);
        command.arguments.append({QStringLiteral("--format=custom"), QStringLiteral("--file=") + files.writtenFile,
                                  postgresDatabaseArgument(endpoint.database)});
        command.environment = postgresEnvironment(endpoint, password);
        break;
    case DatabaseKind::mysql:
        command.arguments = mysqlConnection(endpoint, files);
        command.arguments.append(
            {QStringLiteral("--single-transaction"), QStringLiteral("--routines"), QStringLiteral("--triggers")});
        // The whole database: its events too, which the tool leaves out unless asked.
        if (events)
            command.arguments.append(QStringLiteral("--events"));
        command.arguments.append({QStringLiteral("--"), endpoint.database});
        command.optionFile = mysqlOptionFile(password);
        command.outputFile = files.writtenFile;
        break;
    case DatabaseKind::mongo:
        command.arguments = mongoConnection(endpoint, files);
        command.arguments.append({QStringLiteral("--archive=") + files.writtenFile, QStringLiteral("--gzip")});
        command.optionFile = mongoConfigFile(password);
        break;
    case DatabaseKind::sqlite:
        break;
    }
    return command;
}

ToolCommand restore(const ToolEndpoint &endpoint, const QString &password, const ToolFiles &files, bool plainSQL)
{
    ToolCommand command;
    command.program = files.program;
    switch (endpoint.kind) {
    case DatabaseKind::postgres:
        command.environment = postgresEnvironment(endpoint, password);
        if (plainSQL) {
            // -X: no ~/.psqlrc. The script comes on standard input behind a \restrict
            // line with a key it cannot know, so its own meta-commands (\! among them)
            // are refused; ON_ERROR_STOP ends the run at the first refusal or error.
            command.arguments = {QStringLiteral("-X")};
            command.arguments.append(postgresConnection(endpoint));
            command.arguments.append({postgresDatabaseArgument(endpoint.database), QStringLiteral("-v"),
                                      QStringLiteral("ON_ERROR_STOP=1")});
            command.input = ToolInput::restrictedPsql;
            command.inputFile = files.checkedCopy;
        } else {
            command.arguments = postgresRestoreOptions();
            command.arguments.append(postgresConnection(endpoint));
            command.arguments.append({postgresDatabaseArgument(endpoint.database), files.checkedCopy});
        }
        break;
    case DatabaseKind::mysql:
        command.arguments = mysqlRestoreClient(endpoint, files);
        // --sandbox: the file's own client commands that reach the shell or the file
        // system (system, \!, source, tee) are refused. --local-infile=0: LOAD DATA LOCAL
        // INFILE in the file cannot hand this computer's files to the server.
        command.arguments.append({QStringLiteral("--local-infile=0"), QStringLiteral("--sandbox"), QStringLiteral("--"),
                                  endpoint.database});
        command.optionFile = mysqlOptionFile(password);
        command.input = ToolInput::file;
        command.inputFile = files.checkedCopy;
        break;
    case DatabaseKind::mongo:
        command.arguments = mongoConnection(endpoint, files);
        command.arguments.append({QStringLiteral("--archive=") + files.chosenFile, QStringLiteral("--gzip"),
                                  QStringLiteral("--drop")});
        command.optionFile = mongoConfigFile(password);
        break;
    case DatabaseKind::sqlite:
        return command;
    }
    // A restore file is outside input: an editor command in it (\e, \edit) must start
    // nothing, so every editor the clients consult is one that fails at once.
    for (const QString &name : {QStringLiteral("EDITOR"), QStringLiteral("VISUAL"), QStringLiteral("PSQL_EDITOR")})
        command.environment.insert(name, QStringLiteral("false"));
    return command;
}

ToolCommand mysqlQuestion(const ToolEndpoint &endpoint, const QString &password, const ToolFiles &files,
                          const QByteArray &sql, const QString &answerFile)
{
    ToolCommand command;
    command.program = files.program;
    command.arguments = mysqlRestoreClient(endpoint, files);
    command.arguments.append({QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                              QStringLiteral("--execute=") + QString::fromUtf8(sql), QStringLiteral("--"),
                              endpoint.database});
    command.optionFile = mysqlOptionFile(password);
    command.outputFile = answerFile;
    return command;
}

std::optional<QString> accessDenial(const QString &clientOutput)
{
    // "ERROR 1044 (42000) at line 1: Access denied for user …": the client's report of the
    // server's refusal of a database (1044), a table (1142) or a privilege (1227).
    static const QRegularExpression refusal(QStringLiteral(R"(^ERROR (1044|1142|1227) \(\w+\)[^:]*: (.*)$)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = refusal.match(clientOutput);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).trimmed();
}

QStringList postgresArchiveScript(const QString &archive)
{
    return postgresRestoreOptions() + QStringList{QStringLiteral("--verbose"), QStringLiteral("--file=-"), archive};
}

bool isPostgresArchive(const QString &path)
{
    // pg_dump's custom format opens with "PGDMP"; its tar format is a ustar archive.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(512);
    return head.startsWith("PGDMP") || head.mid(257, 5) == "ustar";
}

QString postgresDatabaseArgument(const QString &database)
{
    QString escaped = database;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("--dbname=dbname='") + escaped + QLatin1Char('\'');
}

QByteArray mysqlOptionFile(const QString &password)
{
    // Quoted, so that "#" and ";" stay part of the value; the escapes are the ones the
    // option-file reader undoes.
    QString value;
    for (const QChar c : password) {
        switch (c.unicode()) {
        case '\\': value += QStringLiteral("\\\\"); break;
        case '"': value += QStringLiteral("\\\""); break;
        case '\n': value += QStringLiteral("\\n"); break;
        case '\r': value += QStringLiteral("\\r"); break;
        case '\t': value += QStringLiteral("\\t"); break;
        default: value += c;
        }
    }
    return (QStringLiteral("[client]\npassword=\"") + value + QStringLiteral("\"\n")).toUtf8();
}

QByteArray mongoConfigFile(const QString &password)
{
    // A JSON string is a valid YAML double-quoted scalar.
    return (QStringLiteral("password: ") + SQLDialect::jsonString(password) + QLatin1Char('\n')).toUtf8();
}

QStringList shownArguments(const QStringList &arguments)
{
    static const QRegularExpression uriPassword(QStringLiteral("(?<=:)[^:@/]+(?=@)"));
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--password=")))
            shown.append(QStringLiteral("--password=***"));
        else if (argument.startsWith(QLatin1String("--uri=")))
            shown.append(QString(argument).replace(uriPassword, QStringLiteral("***")));
        else
            shown.append(argument);
    }
    return shown;
}

} // namespace marlox::ToolCommands
