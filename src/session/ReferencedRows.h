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
// the history; `cancel` stops the statement, so that a newer search never waits behind
// a slow scan. Throws what Session::run throws (its refusals included), and
// TaskCancelled when the session goes away meanwhile.
QCoro::Task<QList<QueryResult>> searchReferencedRows(Session *session, ForeignKeyInfo fk, QString search,
                                                     CancelToken cancel);

} // namespace marlox
