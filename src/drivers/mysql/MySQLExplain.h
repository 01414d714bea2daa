#pragma once

#include "drivers/mysql/MySQLSession.h"

#include <QString>

namespace marlox {

// The JSON plan text of one statement: "EXPLAIN FORMAT=JSON", or on MariaDB with
// `analyze` its "ANALYZE FORMAT=JSON", which runs the statement for real. That run
// happens inside a transaction (a savepoint when one is already open) that is rolled
// back, so explaining leaves the data as it was. Only the first statement of a script is
// explained. Blocks on the session; throws the statement's DatabaseError, or "EXPLAIN
// returned no plan".
QString mysqlPlanJSON(MySQLSession &session, const QString &statement, bool analyze);

} // namespace marlox
