/*
 * Holds what connections share whatever their engine: default answers for optional operations, and
 * operations built on the driver's own execute(). The overloads lead into one another: those
 * without a row limit run the script whole, then throw the first error found in its results, and
 * streamRows(), bulkInsert() and storageInfo() rely on that. Coroutines that suspend here hold a
 * keepAlive() pointer, so a shared connection outlives the caller's own reference.
 */
#include "drivers/DatabaseConnection.h"

#include "drivers/InsertBatches.h"
#include "drivers/StorageInfoSQL.h"
#include "model/NumberText.h"

namespace marlox {

namespace {

// Reads the first row only. A result without rows and a NULL cell both give nullopt, so a size the
// engine did not report stays unknown instead of becoming 0.
std::optional<qint64> integerCell(const QueryResult &result, qsizetype column)
{
    if (result.rows.isEmpty())
        return std::nullopt;
    const auto cell = result.rows.value(0, column);
    if (!cell)
        return std::nullopt;
    return parseInteger(*cell);
}

// The first result of `select`, put as the only piece: an empty handoff takes it without
// waiting, so this may run on the taker's own thread. `keepAlive` holds the connection
// until the statement has answered.
QCoro::Task<void> putWhole(DatabaseConnection &connection, [[maybe_unused]] std::shared_ptr<DatabaseConnection> keepAlive,
                           QString select, CancelToken cancel, std::shared_ptr<RowStream::Pieces> pieces)
{
    // This overload throws a statement's error, so a failed select ends the task with an exception
    // and no piece is put.
    QList<QueryResult> results = co_await connection.execute(std::move(select), std::move(cancel));
    if (!results.isEmpty())
        pieces->put(results.takeFirst());
}

} // namespace

QCoro::Task<QList<QueryResult>> DatabaseConnection::execute(SQLScript script, std::optional<qint64> rowLimit,
                                                             CancelToken cancel)
{
    const auto self = keepAlive();
    co_return co_await execute(std::move(script.text), rowLimit, std::move(cancel));
}

QCoro::Task<QList<QueryResult>> DatabaseConnection::executeWithWholeBinaries(QString script,
                                                                             std::optional<qint64> rowLimit,
                                                                             CancelToken cancel)
{
    const auto self = keepAlive();
    co_return co_await execute(std::move(script), rowLimit, std::move(cancel));
}

RowStream DatabaseConnection::streamRows(QString select, qint64, CancelToken cancel)
{
    auto pieces = std::make_shared<RowStream::Pieces>();
    // QCoro tasks start eagerly: the select is already under way when the stream is returned. The
    // piece size is ignored, as the whole result is one piece.
    return RowStream(pieces, putWhole(*this, keepAlive(), std::move(select), std::move(cancel), pieces));
}

// The other defaults answer at once and never touch the driver's queue.

DatabaseConnection::~DatabaseConnection() = default;

QCoro::Task<QList<ForeignKeyInfo>> DatabaseConnection::foreignKeys(TableRef, CancelToken)
{
    co_return QList<ForeignKeyInfo>();
}

QCoro::Task<std::optional<QueryResult>> DatabaseConnection::activity(CancelToken)
{
    co_return std::optional<QueryResult>();
}

QCoro::Task<TransactionState> DatabaseConnection::transactionState()
{
    co_return TransactionState::unknown;
}

QCoro::Task<QList<DBObject>> DatabaseConnection::objects(CancelToken)
{
    co_return QList<DBObject>();
}

QCoro::Task<QString> DatabaseConnection::objectDDL(DBObject, CancelToken)
{
    co_return QString();
}

std::optional<QString> DatabaseConnection::dropObjectSQL(const DBObject &) const
{
    return std::nullopt;
}

QCoro::Task<TableSizes> DatabaseConnection::tableSizes(CancelToken)
{
    co_return TableSizes();
}

// The hook captures a bare `this` and does not keep the connection alive, so it must not be called
// after the connection is gone.
std::function<void()> DatabaseConnection::cancelHook(const CancelToken &token)
{
    if (!token)
        return {};
    return [this] { cancel(); };
}

// ---- operations shared by every driver, written on top of execute()

QCoro::Task<QList<QueryResult>> DatabaseConnection::execute(QString script, CancelToken cancel)
{
    return execute(SQLScript::unsplit(std::move(script)), std::move(cancel));
}

QCoro::Task<QList<QueryResult>> DatabaseConnection::execute(SQLScript script, CancelToken cancel)
{
    const auto self = keepAlive();
    QList<QueryResult> results = co_await execute(std::move(script), std::nullopt, std::move(cancel));
    // The check comes after the whole run. If the second of three results carries an error, that
    // error is thrown and the first result is lost to the caller, although its statement ran.
    for (const QueryResult &result : results) {
        if (result.error)
            throw *result.error;
    }
    co_return results;
}

QCoro::Task<void> DatabaseConnection::bulkInsert(TableRef table, QStringList columns, QList<CellRow> rows,
                                                 std::function<void(qint64)> progress,
                                                 std::function<bool()> isCancelled)
{
    const auto self = keepAlive();
    // With the empty literal list, appendRow() falls back to the quoted form for each SQL value
    // that is not NULL.
    InsertBatches batches(dialect(), table, columns, rows, {}, statementByteLimit());
    while (!batches.atEnd()) {
        // Asked between statements only: a cancel never interrupts a running INSERT, nor does it
        // undo the batches before it.
        if (isCancelled())
            throw DatabaseError::cancelledError();
        QString statement = batches.next();
        // Throws when the INSERT fails, so `progress` never counts rows of a failed statement and
        // no later batch is sent.
        co_await execute(std::move(statement));
        progress(batches.rowsDone());
    }
}

QCoro::Task<StorageInfo> DatabaseConnection::storageInfo(TableRef table)
{
    const auto self = keepAlive();
    StorageInfo info;
    if (dialect().kind() == SQLDialect::sqlite) {
        const QList<QueryResult> database = co_await execute(sqliteDatabaseSizeSQL());
        if (!database.isEmpty())
            info.database = integerCell(database.first(), 0);
        // A separate statement, run after the database size is stored: its failure leaves only
        // info.table empty.
        try {
            const QList<QueryResult> sizes = co_await execute(sqliteTableSizeSQL(table));
            if (!sizes.isEmpty())
                info.table = integerCell(sizes.first(), 0);
        } catch (const DatabaseError &) {
            // Without the dbstat table only the database size is known.
        }
        co_return info;
    }

    const std::optional<QString> sql = storageInfoSQL(dialect(), table);
    if (!sql)
        co_return info;
    const QList<QueryResult> results = co_await execute(*sql);
    // The query must answer with one row of two cells, table size first. A NULL in either is no
    // error and leaves that size empty.
    if (results.isEmpty() || results.first().rows.isEmpty() || results.first().rows.cellCount(0) != 2)
        throw DatabaseError(QStringLiteral("The database did not return storage information."));
    info.table = integerCell(results.first(), 0);
    info.database = integerCell(results.first(), 1);
    co_return info;
}

} // namespace marlox
