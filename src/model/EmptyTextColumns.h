#pragma once

#include "model/SQLDialect.h"

#include <QString>

namespace marlox {

// Whether a column of `columnType` (as the engine's catalog spells it) holds the empty
// text as a value of its own kind: text of any length, a MySQL SET (the empty set), an
// ENUM that lists '' among its values, and, on PostgreSQL, types this does not know (a
// writer reads a domain by its base type and an enum by its labels: TargetColumn).
// Numbers, times, Booleans, UUIDs, JSON, network and geometric types, arrays and ranges
// do not: PostgreSQL and MySQL's strict mode refuse ''. Neither do binary columns, whose
// values are read as "\x…" text. On SQLite the declared type's affinity (sqliteAffinity)
// decides: TEXT, BLOB (no declared type) and a STRICT table's ANY hold it; INTEGER, REAL
// and NUMERIC keep '' as a text among their numbers, which is not a value of their kind.
bool holdsEmptyText(SQLDialect dialect, const QString &columnType);

} // namespace marlox
