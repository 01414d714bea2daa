#pragma once

#include "concurrency/CancelToken.h"
#include "model/Schema.h"
#include "model/TargetColumn.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marlox {

class DatabaseConnection;

// What a column of a table stores its values as, and the sequence that numbers it (a
// PostgreSQL serial or identity column's own).
struct StoredType {
    QString type; // as the catalog spells it; empty for a SQLite column without a type
    std::optional<QStringList> enumLabels;
    std::optional<TableRef> sequence;

    // How the column takes the values every writer gives it: a grid edit, an import, a copy.
    TargetColumn target(SQLDialect dialect) const { return TargetColumn(dialect, type, enumLabels); }
};

// The type each of `columns` (as the catalog lists them for `table`) stores its values
// in, by column name. PostgreSQL names a domain, or an array of one, by the domain and an
// enum by its name alone: there the base type is read with its modifier, an array as its
// element's followed by "[]" ("numeric(3,1)[]" for an array of a domain over
// numeric(3,1)), an enum with its labels, and the sequence the table owns for the column.
// Elsewhere, and where that cannot be read, the catalog's type is the stored one. Throws
// DatabaseError when the connection fails.
QCoro::Task<QHash<QString, StoredType>> storedTypes(std::shared_ptr<DatabaseConnection> connection, TableRef table,
                                                    QList<ColumnInfo> columns, CancelToken cancel = {});

} // namespace marlox
