#pragma once

#include "backup/BackupModel.h"
#include "session/Session.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace marlox::test {

// Runs psql as the PostgreSQL superuser against `database` and answers its output, or
// fails the test.
QString postgresAdmin(const PostgresServer &server, const QString &sql, const QString &database = "postgres");
// Runs one of PostgreSQL's tools as the test user (its password in the environment),
// to its end; its output. A non-zero exit fails the test unless `status` takes it.
QString postgresTool(const PostgresServer &server, const QString &program, const QStringList &arguments,
                     int *status = nullptr);
// libpq's connection text for the test user and `database`.
QString postgresTarget(const PostgresServer &server, const QString &database);
// Databases of the PostgreSQL test user's own, dropped with the fixture.
class PostgresDatabases {
public:
    explicit PostgresDatabases(const PostgresServer &server) : m_server(server) {}
    ~PostgresDatabases();
    // A fresh database named from `prefix` ("marlox_…").
    QString create(const QString &prefix);

private:
    const PostgresServer &m_server;
    QStringList m_names;
};
// Runs the mariadb client as the test user; the output, or fails the test.
QString mariadbClient(const MySQLServer &server, const QString &database, const QString &sql);
// Runs the mariadb client as the server's root, over its local socket, for what the test
// user may not do (accounts, global variables); the output, or fails the test.
QString mariadbAdmin(const QString &sql);
// Runs mariadb-dump as the test user with `arguments`, its output into `file`, or fails
// the test.
void mariadbDump(const MySQLServer &server, const QStringList &arguments, const QString &file);
// Runs the mariadb client as a restore runs it, with `file` on its standard input; how it
// ends is the file's business (a hostile one may fail part way).
void runRestoreClient(const MySQLServer &server, const QString &database, const QString &file);

// A program that stands in for a tool: it records its arguments (one per line), its
// environment, and the content, mode and path of the option file its arguments name
// into `record`, and its process and session ids ("pid", "session"); writes `stdoutText`
// and one line of error output, waits `sleepSeconds` and exits with `status`. With an
// --archive= or --file= argument it writes "archive" or "dump" there.
void writeStandIn(const QString &path, const QString &record, int status, int sleepSeconds = 0,
                  const QString &stdoutText = "dump text\n");
// A client older than a restore needs: it prints `helpText` when asked for its help,
// and when run otherwise records its arguments in `record`/ran, reads its input and fails
// with `runError`, as the old client would on the restore's first line.
void writeOldClient(const QString &path, const QString &record, const QString &helpText, const QString &runError);
QString readText(const QString &path);

// Runs the model's backup or restore to its end.
void runToEnd(BackupModel &model);
// A confirmed restore of `path` into the session's database, run to its end.
std::unique_ptr<BackupModel> confirmedRestore(Session &session, const QString &path);

} // namespace marlox::test
