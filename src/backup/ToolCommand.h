#pragma once

#include "model/ConnectionEnums.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// Where the dump and restore tools reach the database: the saved connection's values,
// or 127.0.0.1 and the tunnel's port behind an SSH tunnel.
struct ToolEndpoint {
    DatabaseKind kind = DatabaseKind::postgres;
    QString host;
    QString port;
    QString user;
    QString database;
    SSLMode sslMode = SSLMode::prefer;
    QString sslRootCert; // empty: none
    QString mongoURI;    // MongoDB only, without the password
};

// What the child reads on its standard input.
enum class ToolInput {
    none,           // the null device
    file,           // `inputFile` as it stands
    restrictedPsql, // `inputFile` filtered by PsqlRestoreFilter behind a \restrict line
};

// One run of a tool, fully decided before it starts. Secrets never appear among the
// arguments, which every user of the machine can read: they go into the option file,
// which the run writes with mode 0600 at the path the arguments already name.
struct ToolCommand {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment; // added to the program's own environment
    std::optional<QByteArray> optionFile;
    ToolInput input = ToolInput::none;
    QString inputFile;
    QString outputFile; // standard output goes into this file; empty: read as output

    friend bool operator==(const ToolCommand &, const ToolCommand &) = default;
};

// The files one run deals with.
struct ToolFiles {
    QString program;     // the tool's full path
    QString chosenFile;  // the file the user chose
    QString writtenFile; // backups: the temporary file beside it, renamed on success
    QString optionFile;  // where the option file will be written
    // A restore: the private copy of the chosen file that was checked, which the client
    // runs instead of the file itself.
    QString checkedCopy;
};

namespace ToolCommands {

// `events`: a MySQL/MariaDB backup holds the database's events (those the account may
// read; see mysqlQuestion).
ToolCommand backup(const ToolEndpoint &endpoint, const QString &password, const ToolFiles &files, bool events = true);
// `plainSQL`: a PostgreSQL restore through psql rather than pg_restore (the program in
// `files` is then psql's path).
ToolCommand restore(const ToolEndpoint &endpoint, const QString &password, const ToolFiles &files, bool plainSQL);

// A question to the server through the client (the program in `files`) and over the
// connection a MySQL/MariaDB backup or restore makes: `sql`, its answer into
// `answerFile`. A restore asks MariaDBServer::question(), a backup kEventsQuestion.
ToolCommand mysqlQuestion(const ToolEndpoint &endpoint, const QString &password, const ToolFiles &files,
                          const QByteArray &sql, const QString &answerFile);
// What a backup asks: the server refuses it to an account that may not read the events.
inline constexpr char kEventsQuestion[] = "SHOW EVENTS";
// The server's words when the client's output says it refused the account access;
// nothing when it says something else (another failure, or none).
std::optional<QString> accessDenial(const QString &clientOutput);

// The arguments with which pg_restore writes, to its standard output, the script of
// what a restore of `archive` runs, each entry named in comments before its text.
QStringList postgresArchiveScript(const QString &archive);

// Whether a PostgreSQL restore file is one of pg_dump's archives, which pg_restore reads:
// decided by its first bytes, not its name, since the program's own backups are
// archives whatever the user called them. Anything else is plain SQL for psql.
bool isPostgresArchive(const QString &path);

// The database as a connection-string value, so that a name beginning with "-" is
// never taken for an option: --dbname=dbname='…'.
QString postgresDatabaseArgument(const QString &database);
// The [client] group that carries the password of the MariaDB and MySQL tools.
QByteArray mysqlOptionFile(const QString &password);
// The YAML configuration the MongoDB tools read their password from.
QByteArray mongoConfigFile(const QString &password);

// The arguments as the log shows them: a password or URI password that reaches the
// command line anyway is masked.
QStringList shownArguments(const QStringList &arguments);

} // namespace ToolCommands

} // namespace marlox
