/*
 * Holds the building blocks of a row change: splitting staged edits into single rows, opening and
 * rolling back the transaction, and turning results and exceptions into keys and errors. A caller
 * goes through stagedRows(), extends each statement with returningKey(), sends it between
 * beginRowChange() and a commit or rollback, and reads the outcome with returnedKey(). The
 * functions share no state; the one value carried between them is the SQLite busy timeout, which
 * the caller keeps from beginRowChange() to restoreBusyTimeout().
 */
#include "session/RowChangeSteps.h"

#include "model/NumberText.h"
#include "model/PendingChanges.h"

namespace marlox::RowChangeSteps {

// Deletions of keys 3 and 1, an edit of key 2 and one new row come out as delete 1, delete 3,
// update 2, insert.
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
        // A row whose edits were all taken back has no cells left to set and would give an UPDATE
        // without assignments.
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

// Deletions and updates are matched by key, new rows by `id` because they have no key yet. A
// finished update drops all staged cells of its row, whatever their values.
PendingChanges withoutRows(PendingChanges pending, const QList<StagedRow> &done)
{
    for (const StagedRow &row : done) {
        for (const RowKey &key : row.change.deletes)
            pending.deletes.remove(key);
        for (auto it = row.change.updates.cbegin(); it != row.change.updates.cend(); ++it)
            pending.updates.remove(it.key());
        for (const InsertRow &insert : row.change.inserts)
            pending.inserts.removeIf([&](const InsertRow &staged) { return staged.id == insert.id; });
    }
    return pending;
}

QString abortingOnConflict(const QString &statement, SQLDialect dialect)
{
    // INSERT and UPDATE are both six letters long, so sliced(6) keeps the rest from the space on:
    // "UPDATE t SET" becomes "UPDATE OR ABORT t SET". The match is exact in case and spacing, and
    // a DELETE passes through unchanged.
    if (dialect.kind() != SQLDialect::sqlite)
        return statement;
    if (statement.startsWith(QStringLiteral("INSERT INTO")))
        return QStringLiteral("INSERT OR ABORT") + statement.sliced(6);
    if (statement.startsWith(QStringLiteral("UPDATE ")))
        return QStringLiteral("UPDATE OR ABORT") + statement.sliced(6);
    return statement;
}

QCoro::Task<void> beginRowChange(std::shared_ptr<DatabaseConnection> connection, std::optional<QString> *busyTimeout)
{
    if (connection->dialect().kind() != SQLDialect::sqlite) {
        co_await connection->execute(QStringLiteral("BEGIN"));
        co_return;
    }
    const QList<QueryResult> current = co_await connection->execute(QStringLiteral("PRAGMA busy_timeout"));
    // Stored before the timeout is changed, so the caller has the old value even if BEGIN
    // IMMEDIATE fails.
    if (!current.isEmpty() && !current.first().rows.isEmpty())
        *busyTimeout = current.first().rows.value(0, 0);
    // Has to come before BEGIN IMMEDIATE, which is where SQLite waits for the write lock.
    co_await connection->execute(QStringLiteral("PRAGMA busy_timeout = 3000"));
    co_await connection->execute(QStringLiteral("BEGIN IMMEDIATE"));
}

QCoro::Task<void> restoreBusyTimeout(std::shared_ptr<DatabaseConnection> connection, std::optional<QString> timeout)
{
    const std::optional<qint64> milliseconds = timeout ? parseInteger(*timeout) : std::nullopt;
    if (!milliseconds)
        co_return;
    try {
        const QString restore = QStringLiteral("PRAGMA busy_timeout = ") + QString::number(*milliseconds);
        co_await connection->execute(restore);
    } catch (...) {
        // The connection keeps the shorter wait; nothing else depends on it.
    }
}

QCoro::Task<std::optional<DatabaseError>> rollBack(std::shared_ptr<DatabaseConnection> connection)
{
    try {
        co_await connection->execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        co_return asDatabaseError(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<void> rollBackQuietly(std::shared_ptr<DatabaseConnection> connection)
{
    // The first failure is the one the user needs to see.
    co_await rollBack(std::move(connection));
}

// The clause is appended as plain text, so `statement` must not end in a semicolon.
QString returningKey(const QString &statement, const RowIdentifier &identifier, SQLDialect dialect)
{
    QStringList columns;
    for (const QString &column : identifier.keyColumns())
        columns.append(dialect.quoteIdentifier(column));
    return statement + QStringLiteral(" RETURNING ") + columns.join(QStringLiteral(", "));
}

std::optional<RowKey> returnedKey(const QList<QueryResult> &results)
{
    // No row means that nothing matched, two or more that the statement reached too far. The
    // values keep the order of keyColumns().
    if (results.isEmpty() || results.first().rows.size() != 1)
        return std::nullopt;
    return RowKey{results.first().rows.first().values};
}

DatabaseError asDatabaseError(const std::exception_ptr &failure)
{
    // `failure` must hold an exception, since rethrowing a null pointer is undefined.
    // DatabaseError is caught first so that it comes back as it was thrown.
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

} // namespace marlox::RowChangeSteps
