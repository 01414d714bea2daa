#pragma once

#include "drivers/postgres/PostgresSession.h"
#include "model/Schema.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace marlox::postgres {

// Catalog reads of the PostgreSQL driver. Each blocks on the session (the driver's
// queue) and fails with the first failing query's DatabaseError; nothing partial is
// returned.

// The table's quoted, schema-qualified name as a literal cast to regclass.
QString regclass(const TableRef &table);

QList<SchemaInfo> schemaTree(PostgresSession &session);
QList<ColumnInfo> columns(PostgresSession &session, const TableRef &table);
QList<IndexInfo> indexes(PostgresSession &session, const TableRef &table);
QList<ForeignKeyInfo> foreignKeys(PostgresSession &session, const TableRef &table);
QString tableDDL(PostgresSession &session, const TableRef &table);
RowIdentifier rowIdentifier(PostgresSession &session, const TableRef &table);
QHash<TableRef, qint64> tableSizes(PostgresSession &session);

// Routines, triggers, sequences and enum types, in that order.
QList<DBObject> objects(PostgresSession &session);
QString objectDDL(PostgresSession &session, const DBObject &object);
// Built without the server; nothing for events.
std::optional<QString> dropObjectSQL(const DBObject &object);

} // namespace marlox::postgres
