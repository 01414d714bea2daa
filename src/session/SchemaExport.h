#pragma once

#include <QString>

#include <QCoroTask>

namespace marlox {

class Session;

// The file name the save panel proposes: the connection's display name with "/"
// replaced by "-", then "-schema.sql".
QString proposedSchemaFileName(const Session &session);

// Writes the DDL script of the session's browsed schemas to `path` (UTF-8, replacing the
// file only once the whole script is written) and reports the outcome in the session's
// log. Without a live connection nothing is written and the failure is logged; a script
// that lacks definitions is kept, with an error line that counts them. Never throws.
QCoro::Task<void> exportSchemaDDL(Session *session, QString path);

} // namespace marlox
