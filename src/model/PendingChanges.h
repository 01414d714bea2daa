#pragma once

#include "model/ResultRows.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"
#include "model/TargetColumn.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace marlox {

// Which existing row a staged change targets: the values of the row identifier's key
// columns, in the identifier's column order.
struct RowKey {
    QList<Cell> values;

    QJsonObject toJson() const;
    static std::optional<RowKey> fromJson(const QJsonObject &object);

    friend bool operator==(const RowKey &, const RowKey &) = default;
};
size_t qHash(const RowKey &key, size_t seed = 0);

// A new row. A column missing from `values` was never set and gets the table's default;
// one present with NULL was set to NULL.
struct InsertRow {
    QUuid id = QUuid::createUuid();
    QMap<QString, Cell> values;

    friend bool operator==(const InsertRow &, const InsertRow &) = default;
};

// The BSON type of each MongoDB field as the loaded page showed it: the column's (the
// first type met) and, for staged documents, each one's own (of its fields that hold a
// value).
struct MongoTypes {
    QHash<QString, QString> columns;
    QHash<RowKey, QHash<QString, QString>> documents;
};

// How staged values are written: each as its column takes it (TargetColumn: a Boolean
// word, a MySQL BIT number, bytes in a binary column, a SQLite number…).
struct EditLiterals {
    // The table's columns by name, each by the type it stores its values in.
    QHash<QString, TargetColumn> columns;
    // SQLite: the staged cells of existing rows that hold a number now, true for a real,
    // whatever their column's type (its column decides what that changes).
    QHash<RowKey, QHash<QString, bool>> numbersNow;

    // How a value typed into the cell is given: over the number it holds now, or written.
    TargetColumn::Given given(const RowKey *key, const QString &column) const;
};

// The edits of one table tab, staged until the user applies them.
struct PendingChanges {
    QHash<RowKey, QMap<QString, Cell>> updates;
    QList<InsertRow> inserts;
    QSet<RowKey> deletes;

    bool isEmpty() const { return updates.isEmpty() && inserts.isEmpty() && deletes.isEmpty(); }
    // Changed rows: an updated row counts once however many cells changed.
    qsizetype count() const { return updates.size() + inserts.size() + deletes.size(); }
    // The characters of the staged values together: what their statements grow with.
    qsizetype textLength() const;

    void set(const RowKey &row, const QString &column, const Cell &value);
    void revert(const RowKey &row, const QString &column);
    void setInsert(const QUuid &id, const QString &column, const Cell &value);
    // Absent when the cell is not staged; a present NULL when NULL was staged.
    std::optional<Cell> value(const RowKey &row, const QString &column) const;

    // One statement per change, deletions first, then updates, then inserts; values are
    // quoted texts except where `literals` says otherwise.
    QStringList sql(const TableRef &table, const RowIdentifier &identifier, SQLDialect dialect,
                    const EditLiterals &literals = {}) const;
    // The first column (in statement order) whose staged value holds a NUL character,
    // which no engine takes inside SQL text.
    std::optional<QString> columnHoldingNul() const;
    // The staged cell with the longest value and its row as a message names it ("The
    // row where <predicate>", "New row <n>"): what makes a statement too long to send.
    struct StagedCell {
        QString row;
        QString column;
    };
    std::optional<StagedCell> longestValue(const RowIdentifier &identifier, SQLDialect dialect) const;
    // The first staged value (in statement order) that its column does not take
    // (TargetColumn::take), and why.
    struct RefusedValue {
        StagedCell cell;
        QString refusal;
    };
    std::optional<RefusedValue> refusedValue(const RowIdentifier &identifier, SQLDialect dialect,
                                             const EditLiterals &literals) const;
    // One shell command per change in the same order. Each names its document by the
    // document's own _id and writes each value in the type its field has there.
    QStringList mongoCommands(const TableRef &table, SQLDialect dialect, const MongoTypes &types) const;

    friend bool operator==(const PendingChanges &, const PendingChanges &) = default;
};

// Staged keys in the fixed order their statements run in.
QList<RowKey> sortedKeys(const QList<RowKey> &keys);

} // namespace marlox
