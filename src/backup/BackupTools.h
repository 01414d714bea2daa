#pragma once

#include "model/ConnectionEnums.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// The engine's own dump and restore programs for one kind of connection, and what to
// install when they are missing.
struct BackupToolNames {
    QString backup;
    QString restore;
    QString install; // the instruction the not-installed line quotes
};

namespace BackupTools {

// Nothing for SQLite, which is copied through the session instead.
std::optional<BackupToolNames> names(DatabaseKind kind);

// Where tools are looked for, in order: /usr/local/bin, /usr/bin, the newest
// /usr/lib/postgresql/<version>/bin, then the folders of PATH.
QStringList defaultFolders();

// The full path of the first executable file `name` in `folders`.
std::optional<QString> find(const QString &name, const QStringList &folders);

// The program for a direction: the engine's own tool, or for MySQL connections the
// MySQL-named one when MariaDB's is missing. Looked up afresh at every call.
std::optional<QString> tool(DatabaseKind kind, bool restore, const QStringList &folders);

// "pg_dump is not installed. Install it with `…` and try again." for the direction's
// preferred tool; empty for SQLite.
QString missingText(DatabaseKind kind, bool restore);

} // namespace BackupTools

} // namespace marlox
