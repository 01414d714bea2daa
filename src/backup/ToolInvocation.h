#pragma once

#include "backup/ToolCommand.h"
#include "model/ConnectionConfig.h"

#include <QString>

#include <optional>

namespace marlox {

// What one backup or restore run is decided from, every value already read: the saved
// connection, the tunnel's port when there is one, the direction, the program found for
// it, the password from the keyring and the files of the run.
struct ToolRunRequest {
    ConnectionConfig config;
    std::optional<quint16> tunnelPort;
    bool restore = false;
    ToolFiles files; // files.program: the tool that runs (psql for a plain SQL restore)
    // A PostgreSQL restore of a file that is no pg_dump archive: through psql.
    bool plainSQL = false;
    // A MySQL/MariaDB backup by an account that may not read the database's events.
    bool withoutEvents = false;
    QString password;
};

// One run, fully decided: the command the child gets and the line the log shows for it.
struct ToolInvocation {
    ToolCommand command;
    // "$ ", the program, the shown arguments and a line feed: passwords masked, and the
    // file the user chose named where the tool writes its hidden temporary file.
    QString shownLine;
};

namespace ToolInvocations {

// Where the tools reach the database: the saved host and port, or 127.0.0.1 and the
// tunnel's port.
ToolEndpoint endpoint(const ConnectionConfig &config, std::optional<quint16> tunnelPort);
// A PostgreSQL restore of a file that is no pg_dump archive runs psql rather than
// pg_restore; reads the file's first bytes.
bool runsPsql(DatabaseKind kind, bool restore, const QString &chosenFile);
ToolInvocation invocation(const ToolRunRequest &request);

} // namespace ToolInvocations

} // namespace marlox
