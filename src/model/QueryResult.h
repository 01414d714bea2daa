#pragma once

#include "model/DatabaseError.h"
#include "model/ResultRows.h"
#include "model/StorageClasses.h"
#include "model/TextRange.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace marlox {

// How a run hands out binary values: as the grid shows them (X'…' up to 64 bytes, only
// "<BLOB n bytes>" beyond, on SQLite and MySQL), or every one whole as X'…', for a
// caller that writes their bytes out.
enum class BinaryValues { shown, whole };

// One result column; its identity is its position.
struct ColumnMeta {
    qint64 index = 0;
    QString name;
    QString typeName; // the engine's type name as the driver spells it

    qint64 id() const { return index; }
    friend bool operator==(const ColumnMeta &, const ColumnMeta &) = default;
};

size_t qHash(const ColumnMeta &column, size_t seed = 0);

// Why a statement the engine answered as done did not stay done.
enum class Reversal {
    none,
    // PostgreSQL runs a script sent as one text in one implicit transaction: a later
    // statement that failed, or was cancelled, rolled this one back with it.
    laterFailure,
    laterCancel,
    // A COMMIT of a transaction that an error had aborted: the server rolled it back.
    commitRolledBack,
    // The script's own ROLLBACK ended the transaction the statement was in.
    rolledBack,
    // The script's own ROLLBACK TO SAVEPOINT went back to a savepoint set before it.
    rolledBackToSavepoint,
    // The apply of staged edits that sent it failed and rolled it back, for the reason it
    // gave the user (`QueryResult::reversalReason`).
    applyFailed,
};

// How an apply of staged edits that failed ends its message when it rolled back every
// change it made. What undid a statement says "Rolled back" already, and gives the
// reason without it (QueryResult::reversalText).
QString changesRolledBack();

// The outcome of one statement. Identified by `id`; it has no equality of its own.
struct QueryResult {
    QUuid id = QUuid::createUuid();
    QString statement;
    QList<ColumnMeta> columns;
    ResultRows rows;
    // SQLite types each value, not each column: a BLOB may sit in a TEXT column, and an
    // integer beside a text of the same digits. There, the storage class of each value.
    // Empty on the other engines, where a column's type says what its values are.
    StorageClasses storageClasses;
    // MongoDB types each value, not each field: by column index, the row ids whose value
    // has another BSON type than the column's `typeName` (the first one met), with that
    // type. A missing or null value is not listed.
    QHash<qint64, QHash<qint64, QString>> valueTypes;
    std::optional<qint64> affectedRows;
    // The rows the statement's condition found, where the engine counts them apart from
    // the rows it changed: a MongoDB update finds a document and may leave it as it was.
    std::optional<qint64> matchedRows;
    double duration = 0; // seconds
    // The engine ran the statement as part of a script it could not time statement by
    // statement: `duration` is the whole script's, shown once for the script, never as
    // this statement's own.
    bool durationIsScriptTotal = false;
    bool truncated = false;
    QStringList notices;
    std::optional<DatabaseError> error;
    std::optional<TextRange> range; // the statement's place in the script, in UTF-16 units
    // The engine's own word for what it did (PostgreSQL's command tag: "INSERT 0 1",
    // "ROLLBACK"); empty where the engine gives none.
    QString commandTag;
    Reversal reversal = Reversal::none;
    // With Reversal::applyFailed: why the apply failed, as it told the user.
    QString reversalReason;
    // A ROLLBACK or ROLLBACK TO SAVEPOINT that the engine answered as not undoing
    // everything: MySQL keeps what was written to a table without transactions.
    bool rollbackIncomplete = false;

    // The type of a row's value in a column: its own where the engine types each value,
    // else the column's.
    QString valueType(qint64 rowID, const ColumnMeta &column) const
    {
        return valueTypes.value(column.index).value(rowID, column.typeName);
    }

    // Columns and no error: a query that returns zero rows still is a row set.
    bool isRowSet() const { return !columns.isEmpty() && !error; }
    // Answered without an error, and its effect stays.
    bool isKept() const { return !error && reversal == Reversal::none; }
    // What undid the statement, as a sentence; nothing when nothing did.
    std::optional<QString> reversalText() const;
    // The status line; without a time when the statement was not timed on its own.
    QString summary() const;
    static QString format(double seconds);

    // Marks the results of a script the engine answered as a whole: each one carries the
    // script's time, none a figure of its own. A single result keeps its own time.
    static void shareScriptTime(QList<QueryResult> &results, double seconds);
    // The whole script's time when its results were not timed apart; nothing otherwise.
    static std::optional<double> scriptTotal(const QList<QueryResult> &results);
};

} // namespace marlox
