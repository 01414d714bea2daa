#pragma once

#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QList>
#include <QStringList>

namespace marlox {

// The names among `names` that name a generated column of `target`, matched as the
// engine matches column names (MySQL and SQLite without regard to case). The engine
// computes such a column's values and refuses one given for it (PostgreSQL, SQLite), or
// ignores it with a warning that the writers' strict mode turns into a refusal (MySQL):
// every writer leaves them out.
QStringList generatedColumns(const QStringList &names, const QList<ColumnInfo> &target, SQLDialect dialect);

} // namespace marlox
