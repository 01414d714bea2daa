#pragma once

#include "model/ConnectionEnums.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace marlox {

// A restore hands the chosen file to a client that would also run the file's own client
// commands, and relies on that client to refuse them: psql behind a \restrict line, the
// MariaDB client with --sandbox. A client too old for that is asked before the file
// reaches it, so that the restore stops with what it needs rather than failing on the
// file's first line or running it unfenced.
namespace RestoreClient {

// What the client is asked: psql lists its meta-commands, the MariaDB client its options
// (without reading option files, which could make it fail); nothing for restores whose
// tool reads no client commands from the file.
std::optional<QStringList> probeArguments(DatabaseKind kind, bool plainSQL);
// Why `program`, whose answer to probeArguments() is `answer`, cannot run the restore;
// nothing when it can.
std::optional<QString> refusal(DatabaseKind kind, const QString &program, const QString &answer);
// Asks the client the restore would run, off the GUI thread, and answers refusal().
QCoro::Task<std::optional<QString>> check(DatabaseKind kind, bool plainSQL, QString program);

} // namespace RestoreClient

} // namespace marlox
