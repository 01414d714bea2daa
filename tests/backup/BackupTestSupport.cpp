/*
 * Runs the command-line clients of PostgreSQL and MariaDB as child processes for the backup tests,
 * writes shell scripts that pose as such clients, and drives BackupModel through a confirmed
 * restore. A helper that starts a client blocks until it ends or a time limit passes. Passwords go
 * through the child's environment, which keeps them out of its argument list. Exit codes are
 * checked with EXPECT, so a failing client marks the test while the helper still returns what was
 * printed.
 */
#include "BackupTestSupport.h"

#include "support/RunTask.h"
#include "support/SqlEngines.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace marlox::test {

QString postgresAdmin(const PostgresServer &server, const QString &sql, const QString &database)
{
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSWORD", server.superPassword);
    psql.setProcessEnvironment(environment);
    // -X leaves out the machine's psqlrc, and -At prints bare values with | between columns, so
    // callers can compare the output as text. Statements sent in one -c run as a single
    // transaction, so CREATE DATABASE has to come in a call of its own.
    psql.start("psql", {"-X", "-At", "-v", "ON_ERROR_STOP=1", "-c", sql,
                        QString("host=%1 port=%2 user=%3 dbname='%4' sslmode=verify-full sslrootcert=%5")
                            .arg(server.host)
                            .arg(server.port)
                            .arg(server.superUser, database, server.caFile)});
    psql.waitForFinished(60000);
    EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
    return QString::fromUtf8(psql.readAllStandardOutput());
}

QString postgresTool(const PostgresServer &server, const QString &program, const QStringList &arguments, int *status)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSWORD", server.password);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    tool.waitForFinished(120000);
    // A crashed tool has no exit code of its own, so it counts as -1, a value no ordinary exit
    // gives.
    const int exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    if (status)
        *status = exitCode;
    else
        EXPECT_EQ(exitCode, 0) << program.toStdString() << ": " << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The path and the database name go between single quotes unescaped, so they must hold no quote or
// backslash.
QString postgresTarget(const PostgresServer &server, const QString &database)
{
    return server.keywords() + " sslmode=verify-full sslrootcert='" + server.caFile + "' dbname='" + database + "'";
}

PostgresDatabases::~PostgresDatabases()
{
    // FORCE ends sessions still connected to a database, which would otherwise make the drop fail.
    for (const QString &name : std::as_const(m_names))
        postgresAdmin(m_server, QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

QString PostgresDatabases::create(const QString &prefix)
{
    const QString name = uniqueName(prefix);
    // Noted before the creation, so the destructor knows the name whatever CREATE DATABASE does;
    // IF EXISTS there covers one that was never made.
    m_names.append(name);
    postgresAdmin(m_server, QString("CREATE DATABASE %1 OWNER %2").arg(name, m_server.user));
    return name;
}

namespace {

// Runs one of MariaDB's tools as the test user over TLS, to its end.
void runMariaDBTool(QProcess &tool, const MySQLServer &server, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", server.password);
    tool.setProcessEnvironment(environment);
    // The connection options come first because the callers' arguments may hold --, after which
    // the tool reads no more options. TCP is named outright since the client would take the local
    // socket for the host localhost.
    tool.start(program, QStringList{"-h", server.host, "-P", QString::number(server.port), "--protocol=TCP", "-u",
                                    server.user, "--ssl-ca=" + server.caFile}
                            + arguments);
    tool.waitForFinished(60000);
}

} // namespace

QString mariadbClient(const MySQLServer &server, const QString &database, const QString &sql)
{
    QProcess client;
    runMariaDBTool(client, server, "mariadb", {"-N", "-B", "-e", sql, "--", database});
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    return QString::fromUtf8(client.readAllStandardOutput());
}

QString mariadbAdmin(const QString &sql)
{
    const QString socket = env("MARLOX_TEST_MYSQL_SOCKET");
    EXPECT_FALSE(socket.isEmpty()) << "MARLOX_TEST_MYSQL_SOCKET is not set";
    QProcess client;
    // --no-defaults counts only as the first argument; it keeps the machine's option files from
    // changing how the client connects or prints.
    client.start("mariadb", {"--no-defaults", "--socket=" + socket, "-uroot", "-N", "-B", "-e", sql});
    client.waitForFinished(60000);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    return QString::fromUtf8(client.readAllStandardOutput());
}

void mariadbDump(const MySQLServer &server, const QStringList &arguments, const QString &file)
{
    QProcess dump;
    // Set before the start, so the child writes straight to the file, byte for byte, and replaces
    // one left there by an earlier dump.
    dump.setStandardOutputFile(file);
    runMariaDBTool(dump, server, "mariadb-dump", arguments);
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
}

void runRestoreClient(const MySQLServer &server, const QString &database, const QString &file)
{
    QProcess client;
    client.setStandardInputFile(file);
    runMariaDBTool(client, server, "mariadb",
                   {"--default-character-set=utf8mb4", "--local-infile=0", "--sandbox", "--", database});
    EXPECT_EQ(client.state(), QProcess::NotRunning);
}

// The first loop answers probes and exits before anything is recorded, so the files in `record`
// describe a real run. In the second, ${a#*=} cuts an argument through its first =, so
// --file=/tmp/x gives /tmp/x. The process id is written before the sleep, so a test can find the
// process while it runs. stdoutText becomes printf's format inside single quotes, so it must hold
// no single quote, and a percent sign in it is read as a directive.
void writeStandIn(const QString &path, const QString &record, int status, int sleepSeconds, const QString &stdoutText)
{
    // It answers the restore's questions about the client and the server as current ones do,
    // and makes an empty script of an archive.
    const QString script = QString(R"(#!/bin/sh
d='%1'
for a in "$@"; do
  case "$a" in
    --help=commands) printf '  \\restrict RESTRICT_KEY\n'; exit 0;;
    --help) printf '  --sandbox           Disallow commands that access the file system\n'; exit 0;;
    --file=-) exit 0;;
    --execute=SELECT*) printf '11.4.2-MariaDB\tSTRICT_TRANS_TABLES\tutf8mb4\tSTRICT_TRANS_TABLES\n'; exit 0;;
  esac
done
: > "$d/args"
for a in "$@"; do
  printf '%s\n' "$a" >> "$d/args"
  case "$a" in
    --defaults-extra-file=*|--config=*) f="${a#*=}"; cp "$f" "$d/optionfile"; stat -c %a "$f" > "$d/optionmode"; printf '%s' "$f" > "$d/optionpath";;
    --archive=*) printf 'archive' > "${a#*=}";;
    --file=*) printf 'dump' > "${a#*=}";;
  esac
done
env > "$d/env"
echo $$ > "$d/pid"
awk '{print $6}' /proc/$$/stat > "$d/session"
printf '%3'
echo "stand-in working" >&2
sleep %4
exit %2
)")
                               .arg(record)
                               .arg(status)
                               .arg(stdoutText)
                               .arg(sleepSeconds);
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void writeOldClient(const QString &path, const QString &record, const QString &helpText, const QString &runError)
{
    // The three texts go in with one arg call, so a %2 inside helpText is not replaced in its
    // turn. The quoted here-documents print their text unexpanded, and reading the input to its
    // end spares the writer a broken pipe.
    const QString script = QString(R"(#!/bin/sh
for a in "$@"; do
  case "$a" in
    --help*) cat <<'HELP'
%1
HELP
      exit 0;;
  esac
done
printf '%s\n' "$@" > '%2/ran'
cat >/dev/null
cat >&2 <<'ERROR'
%3
ERROR
exit 3
)")
                               .arg(helpText, record, runError);
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString readText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text with no failure of its own, so a missing
    // record shows up in the caller's comparison.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void runToEnd(BackupModel &model)
{
    runTask(model.run());
}

// Success is not checked here: the model comes back so that the caller can read finished() and
// log(), also for a restore that is meant to be refused.
std::unique_ptr<BackupModel> confirmedRestore(Session &session, const QString &path)
{
    auto restore = std::make_unique<BackupModel>(session, true);
    restore->setFilePath(path);
    restore->setConfirmed(true);
    runToEnd(*restore);
    return restore;
}

} // namespace marlox::test
