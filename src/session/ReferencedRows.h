#pragma once

#include "concurrency/CancelToken.h"
#include "model/QueryResult.h"
#include "model/Schema.h"

#include <QString>

#include <QCoroTask>

namespace marlox {

class Session;

// The rows of a foreign key's referenced table that match a search (see
// ForeignKeySearch::sql), for the foreign-key picker. Runs tied to no tab and outside
// the history. Each statement runs to its end; `cancel` stops the search before its next
// statement and drops what the last one brought. Throws what Session::run throws (its
// refusals included), and TaskCancelled when the session goes away meanwhile or
// `cancel` has fired.
QCoro::Task<QList<QueryResult>> searchReferencedRows(Session *session, ForeignKeyInfo fk, QString search,
                                                     CancelToken cancel);

} // namespace marlox
