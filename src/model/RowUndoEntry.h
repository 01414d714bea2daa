#pragma once

#include "model/PendingChanges.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace marlox {

// One row as the database rendered it: its key, and every restorable column's value as
// an SQL literal that re-creates the value exactly (NULL is the text "NULL").
struct RowSnapshot {
    RowKey key;
    QStringList values;

    friend bool operator==(const RowSnapshot &, const RowSnapshot &) = default;
};

// One row a reversible apply changed: no `before` for an inserted row, no `after` for a
// deleted one.
struct RowChange {
    std::optional<RowSnapshot> before;
    std::optional<RowSnapshot> after;

    friend bool operator==(const RowChange &, const RowChange &) = default;
};

// One applied set of row changes, kept so that it can be reversed while the table and
// its rows still look exactly as the apply left them.
struct RowUndoEntry {
    QUuid id = QUuid::createUuid();
    TableRef table;
    RowIdentifier identifier;
    // The restorable columns at apply time, in table order; every snapshot holds one
    // value per name.
    QStringList columns;
    // The table's DDL at apply time; any later difference blocks the undo.
    QString definition;
    // In the order the apply performed them.
    QList<RowChange> changes;
    QDateTime date;

    // The statement that reverses one change (empty for a change without snapshots).
    QString sql(SQLDialect dialect, const RowChange &change) const;
    // The reversing statements of every change, newest first, one per line.
    QString sql(SQLDialect dialect) const;

    friend bool operator==(const RowUndoEntry &, const RowUndoEntry &) = default;
};

// The table as log lines name it: "schema.name" or the bare name, unquoted.
QString plainTableName(const TableRef &table);

} // namespace marlox
