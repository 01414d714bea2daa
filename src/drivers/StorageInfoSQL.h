#pragma once

#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QString>

#include <optional>

namespace marlox {

// The catalog statements behind DatabaseConnection::storageInfo(), one per engine.

// The one statement that answers both sizes for PostgreSQL and MySQL; nothing for the
// other engines.
std::optional<QString> storageInfoSQL(SQLDialect dialect, const TableRef &table);
// SQLite: the database file's size, then the table's pages (needs the dbstat table).
QString sqliteDatabaseSizeSQL();
QString sqliteTableSizeSQL(const TableRef &table);

} // namespace marlox
