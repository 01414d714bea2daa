/*
 * Runs an engine's own command line client on a file of SQL, against the database the given tabs
 * are connected to, so that a test can compare with something other than the application's
 * drivers. The loader reports success as nullopt and a failure as the client's complaint. The row
 * reader builds on it: it writes a query to a temporary file, picks options that make the clients
 * print alike, and splits the output into one string per row with "|" between fields.
 */
#include "session/EngineClient.h"

#include "support/TestServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlox::test {

std::optional<QString> loadWithEnginesClient(Engine engine, const ConnectedTabs &tabs, const QString &path,
                                             const QStringList &options, QByteArray *output)
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    switch (engine) {
    case Engine::sqlite:
        client.setStandardInputFile(path);
        // Without -bail sqlite3 would go on with the statements after a failed one.
        client.start(QStringLiteral("sqlite3"), QStringList{QStringLiteral("-bail")} + options + QStringList{tabs.session->config().filePath});
        break;
    case Engine::postgres: {
        const std::optional<PostgresServer> server = postgresServer();
        // -X skips the user's psqlrc, which could change the output. ON_ERROR_STOP makes psql stop
        // at a failed statement and exit with a nonzero code; otherwise the check below would see
        // 0.
        client.start(QStringLiteral("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), path}
                                                 + options
                                                 + QStringList{QStringLiteral("-d"),
                                                               server->keywords() + QStringLiteral(" sslmode=require")});
        break;
    }
    case Engine::mariadb: {
        const std::optional<MySQLServer> server = mysqlServer();
        // The environment variable saves a password prompt and keeps the password off the command
        // line.
        environment.insert(QStringLiteral("MYSQL_PWD"), server->password);
        client.setProcessEnvironment(environment);
        client.setStandardInputFile(path);
        // TCP is forced because the client would otherwise use a socket for the host "localhost"
        // and ignore the port. The "--" keeps a schema name that starts with a dash from being
        // read as an option; tabs.schema must be set here.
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
    // Read before the exit check, so a caller also gets what a failed client had printed.
    if (output)
        *output = client.readAllStandardOutput();
    // The error text may be empty, so callers must test whether there is a value, not what it
    // says.
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return QString::fromUtf8(client.readAllStandardError());
    return std::nullopt;
}

QStringList rowsFromEnginesClient(Engine engine, const ConnectedTabs &tabs, const QString &query)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("query.sql"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(query.toUtf8() + ";\n") < 0) {
        ADD_FAILURE() << "could not write " << path.toStdString();
        return {};
    }
    // Closing flushes the buffered text; the client has to find the whole query in the file.
    file.close();
    QStringList options;
    switch (engine) {
    case Engine::sqlite:
        options = {QStringLiteral("-separator"), QStringLiteral("|"), QStringLiteral("-nullvalue"), QStringLiteral("NULL")};
        break;
    case Engine::postgres:
        options = {QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-F"), QStringLiteral("|"),
                   QStringLiteral("-P"), QStringLiteral("null=NULL")};
        break;
    case Engine::mariadb: options = {QStringLiteral("-N"), QStringLiteral("-B")}; break; // tabs between, NULL as NULL
    }
    QByteArray output;
    const std::optional<QString> complaint = loadWithEnginesClient(engine, tabs, path, options, &output);
    if (complaint) {
        ADD_FAILURE() << engineName(engine) << " client: " << complaint->toStdString();
        return {};
    }
    // The batch output "1\tNULL\n2\tb\n" becomes "1|NULL" and "2|b". A tab inside a value is
    // printed escaped in this mode, so only separators are replaced.
    QString text = QString::fromUtf8(output);
    if (engine == Engine::mariadb)
        text.replace(u'\t', u'|');
    // Skipping empty parts drops the piece after the last newline, but also a row that consists of
    // one empty string.
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace marlox::test
