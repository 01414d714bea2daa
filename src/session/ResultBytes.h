#pragma once

#include "concurrency/CancelToken.h"
#include "model/QueryResult.h"

#include <QCoroTask>

namespace marlox {

class Session;

// A query result keeps what the grid shows, which on SQLite and MySQL is only the size of
// a binary value longer than 64 bytes ("<BLOB n bytes>"). A writer that needs the bytes
// gets the result back with every binary value whole: its statement is read once more
// (DatabaseConnection::executeWithWholeBinaries) on the session's connection, outside the
// history, with the row limit that gave the result.
//
// Only a statement that changes no data (SQLText::mayChangeData) is run again, and the
// rows it gives must be the rows the result holds (firstChangedRow); otherwise, and when
// the read fails, this throws a DatabaseError that says why, so that nothing other than
// what the user saw is written. A result that lacks no bytes comes back as it is.
// The read runs to its end; throws TaskCancelled when `cancel` has fired by then or the
// connection is replaced.
QCoro::Task<QueryResult> withWholeBinaries(Session &session, QueryResult result, CancelToken cancel = {});

} // namespace marlox
