/*
 * Gathers a table's size and its row count one after the other, and turns a database failure of
 * either into a line of text in the result, so that one missing figure does not cost the other.
 * Each read passes through a helper that can bracket it with a savepoint. The connection is held
 * by a shared pointer, and no member of the session is touched once the first read has begun.
 */
#include "session/Session.h"

#include "model/NumberText.h"

#include <functional>

namespace marlox {

namespace {

const QString kSavepoint = QStringLiteral("marlox_table_info");

// Rethrows the stored exception only to sort it by type, as an exception_ptr cannot be inspected
// directly.
QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        return error.message;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// Runs one read; with `guarded`, behind a savepoint that a failure rolls back to, so
// that PostgreSQL does not abort the transaction the user has open around it.
template <typename T>
QCoro::Task<T> readKeepingTransaction(std::shared_ptr<DatabaseConnection> connection, bool guarded,
                                      std::function<QCoro::Task<T>()> read)
{
    if (!guarded)
        co_return co_await read();
    // Set outside the try block: if this fails there is no savepoint to roll back to, and the
    // error goes straight to the caller.
    co_await connection->execute(QStringLiteral("SAVEPOINT ") + kSavepoint);
    // C++ forbids co_await inside a catch handler, so the exception is kept here and the rollback
    // runs after the handler has ended.
    std::exception_ptr failure;
    try {
        T value = co_await read();
        co_await connection->execute(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
        co_return value;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // ROLLBACK TO undoes the work but keeps the savepoint defined; the RELEASE after it
        // removes it, so repeated reads do not pile up savepoints in the user's transaction.
        const QString rollback = QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(kSavepoint);
        co_await connection->execute(rollback);
    } catch (const DatabaseError &) {
        // The connection is gone; the read's own error says so.
    }
    std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<TableInformation> Session::readTableInformation(TableRef table, CancelToken cancel)
{
    TableInformation info;
    const std::shared_ptr<DatabaseConnection> connection = m_connection;
    if (!connection) {
        info.errors.append(QStringLiteral("Connect to the database to view table information."));
        co_return info;
    }
    // Checked once, before anything is awaited: a read must not slip between the statements of
    // work already under way.
    if (m_changingRows || !m_running.isEmpty() || m_applyingTab || m_bulkWriter) {
        info.errors.append(QStringLiteral("Wait for the current operation to finish, then click Refresh."));
        co_return info;
    }
    const bool guarded = connection->kind() == DatabaseKind::postgres && m_inTransaction;
    const SQLDialect dialect = connection->dialect();

    try {
        const std::function<QCoro::Task<StorageInfo>()> sizes = [connection, table] {
            return connection->storageInfo(table);
        };
        const StorageInfo storage = co_await readKeepingTransaction<StorageInfo>(connection, guarded, sizes);
        info.tableBytes = storage.table;
        info.databaseBytes = storage.database;
    } catch (...) {
        info.errors.append(QStringLiteral("Size unavailable: ") + describe(std::current_exception()));
    }
    // Cancelling is noticed only here, between the two reads: a read already sent runs to its end,
    // and the sizes found so far are returned without an error.
    if (cancel.isCancelled())
        co_return info;

    try {
        const QString sql = dialect.countSQL(table, std::nullopt);
        const std::function<QCoro::Task<QList<QueryResult>>()> count = [connection, sql] {
            return connection->execute(sql);
        };
        const QList<QueryResult> results = co_await readKeepingTransaction<QList<QueryResult>>(connection, guarded, count);
        if (!results.isEmpty() && !results.first().rows.isEmpty()) {
            // An empty result or a NULL cell leaves the count unset, which the check below reports
            // as a missing count.
            if (const std::optional<QString> value = results.first().rows.value(0, 0))
                info.rows = parseInteger(*value);
        }
        if (!info.rows)
            info.errors.append(QStringLiteral("The database did not return a row count."));
    } catch (...) {
        info.errors.append(QStringLiteral("Row count unavailable: ") + describe(std::current_exception()));
    }
    co_return info;
}

} // namespace marlox
