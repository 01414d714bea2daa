/*
 * Splits staged edits into single-row changes, removes finished ones from the pending set, and
 * prepares and reads the statements that carry them out. returningKey() and returnedKey() work as
 * a pair: the first makes a statement report the key of the row it touched, the second accepts
 * exactly one such row. The functions keep no state between calls.
 */
#include "session/RowChangeSupport.h"

#include "model/PendingChanges.h"

namespace marlox::RowChangeSupport {

// Deletions come first, then updates, both in key order, then inserts as staged.
QList<StagedRow> stagedRows(const PendingChanges &pending)
{
    QList<StagedRow> rows;
    for (const RowKey &key : sortedKeys(pending.deletes.values())) {
        StagedRow row{{}, key};
        row.change.deletes.insert(key);
        rows.append(row);
    }
    for (const RowKey &key : sortedKeys(pending.updates.keys())) {
        const QMap<QString, Cell> &cells = pending.updates[key];
        // Without cells there is nothing to update.
        if (cells.isEmpty())
            continue;
        StagedRow row{{}, key};
        row.change.updates.insert(key, cells);
        rows.append(row);
    }
    for (const InsertRow &insert : pending.inserts) {
        StagedRow row;
        row.change.inserts.append(insert);
        rows.append(row);
    }
    return rows;
}

PendingChanges withoutRows(PendingChanges pending, const QList<StagedRow> &done)
{
    for (const StagedRow &row : done) {
        for (const RowKey &key : row.change.deletes)
            pending.deletes.remove(key);
        for (auto it = row.change.updates.cbegin(); it != row.change.updates.cend(); ++it)
            pending.updates.remove(it.key());
        // New rows have no key yet, so `id` identifies them.
        for (const InsertRow &insert : row.change.inserts)
            pending.inserts.removeIf([&](const InsertRow &staged) { return staged.id == insert.id; });
    }
    return pending;
}

QString beginStatement(SQLDialect dialect)
{
    // IMMEDIATE takes SQLite's write lock at the start rather than at the first write.
    return dialect.kind() == SQLDialect::sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString returningKey(const QString &statement, const RowIdentifier &identifier, SQLDialect dialect)
{
    QStringList columns;
    for (const QString &column : identifier.keyColumns())
        columns.append(dialect.quoteIdentifier(column));
    // Needs a statement without a closing semicolon.
    return statement + QStringLiteral(" RETURNING ") + columns.join(QStringLiteral(", "));
}

std::optional<RowKey> returnedKey(const QList<QueryResult> &results)
{
    // Zero rows and several rows both give nothing, so the caller has to treat that as a failure.
    if (results.isEmpty() || results.first().rows.size() != 1)
        return std::nullopt;
    return RowKey{results.first().rows.first().values};
}

DatabaseError asDatabaseError(const std::exception_ptr &failure)
{
    // Needs a non-null `failure`.
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        return error;
    } catch (const std::exception &error) {
        return DatabaseError(QString::fromUtf8(error.what()));
    } catch (...) {
        return DatabaseError(QStringLiteral("The operation failed."));
    }
}

} // namespace marlox::RowChangeSupport
