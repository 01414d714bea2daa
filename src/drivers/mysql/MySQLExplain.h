#pragma once

#include "drivers/mysql/MySQLSession.h"
#include "model/SQLText.h"

#include <QString>

namespace marlox {

// The JSON plan text of one statement: "EXPLAIN FORMAT=JSON", or on MariaDB with
// `analyze` its "ANALYZE FORMAT=JSON", which runs the statement for real. That run
// happens inside a transaction (a savepoint when one is already open) that is rolled
// back, so explaining leaves the data as it was. Only the first statement of a script is
// explained. Blocks on the session; throws the statement's DatabaseError, or "EXPLAIN
// returned no plan".
QString mysqlPlanJSON(MySQLSession &session, const QString &statement, bool analyze);

// The plan statement sent for `statement`: trimmed, without trailing semicolons, only its
// first statement, behind "ANALYZE FORMAT=JSON " (MariaDB asked to analyse) or
// "EXPLAIN FORMAT=JSON " (every other case, so MySQL never runs the statement). The
// statement is read the way the session's SQL mode reads it.
QString mysqlPlanStatement(const QString &statement, bool analyze, bool isMariaDB,
                           SQLText::Flavour flavour = SQLText::Flavour::mySQL);

} // namespace marlox
