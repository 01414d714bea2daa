/*
 * Builds batched INSERT text and storage-size queries, and runs both through coroutines of
 * DatabaseConnection. InsertBatches is a cursor over the caller's rows: bulkInsert() draws one
 * statement, awaits it, reports progress and only then draws the next. storageInfo() picks its
 * route by engine: two separate queries for SQLite, one combined query where storageInfoSQL() has
 * one, and an empty result otherwise. Sizes pass through integerCell(), which keeps an unknown
 * size apart from zero.
 */
#include "drivers/SharedOperations.h"

#include "model/NumberText.h"

namespace marlox {

namespace {

// Counts bytes without encoding the text: "aé€" gives 1 + 2 + 3 = 6, and an emoji stored as a
// surrogate pair gives 4.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // A surrogate pair is four bytes: two for each half.
        bytes += unit < 0x80 ? 1 : unit < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

// Looks at the first row only; a missing row or a NULL cell gives nullopt.
std::optional<qint64> integerCell(const QueryResult &result, qsizetype column)
{
    if (result.rows.isEmpty())
        return std::nullopt;
    const auto cell = result.rows.value(0, column);
    if (!cell)
        return std::nullopt;
    return parseInteger(*cell);
}

} // namespace

// Only a reference to `rows` is kept, so the list must outlive this object and stay unchanged
// while statements are drawn.
InsertBatches::InsertBatches(SQLDialect dialect, const TableRef &table, const QStringList &columns,
                             const QList<CellRow> &rows)
    : m_dialect(dialect), m_rows(rows)
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(dialect.quoteIdentifier(column));
    m_head = QStringLiteral("INSERT INTO ") + dialect.qualifiedName(table) + QStringLiteral(" (")
        + quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES\n");
}

// Call only while atEnd() is false, since otherwise the result is the head without any row. The
// size is tested before a row is added, so the row that crosses the limit is still included: with
// rows of 1 MiB, the head and two rows come to just over 2 MiB and the third row waits for the
// next call. The m_next == first test guarantees progress even when the head alone exceeds the
// limit.
QString InsertBatches::next()
{
    QString statement = m_head;
    qsizetype bytes = utf8Length(m_head);
    const qsizetype first = m_next;
    while (m_next < m_rows.size() && m_next - first < kInsertBatchRows && (m_next == first || bytes <= kInsertBatchBytes)) {
        QString row = QStringLiteral("(");
        const CellRow &values = m_rows[m_next];
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                row += QStringLiteral(", ");
            row += m_dialect.quoteLiteral(values[i]);
        }
        row += u')';
        if (m_next > first) {
            statement += QStringLiteral(",\n");
            bytes += 2;
        }
        statement += row;
        bytes += utf8Length(row);
        ++m_next;
    }
    return statement;
}

std::optional<QString> storageInfoSQL(SQLDialect dialect, const TableRef &table)
{
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        // The qualified name goes in as a string literal that regclass resolves, so an unknown
        // table is an error rather than an empty size. The recursion collects partitions and
        // inheriting tables at any depth, and UNION drops duplicates, so a child reached through
        // two parents counts once.
        return QStringLiteral("WITH RECURSIVE relations(oid) AS (\n    SELECT ")
            + dialect.quoteLiteral(dialect.qualifiedName(table))
            + QStringLiteral("::regclass::oid\n"
                             "    UNION\n"
                             "    SELECT i.inhrelid FROM pg_inherits i JOIN relations r ON i.inhparent = r.oid\n"
                             ")\n"
                             "SELECT (SELECT sum(pg_total_relation_size(c.oid)) FROM relations r JOIN pg_class c "
                             "ON c.oid = r.oid WHERE c.relkind IN ('r','m','p')),\n"
                             "       pg_database_size(current_database())");
    case SQLDialect::mysql: {
        // Without a schema the unquoted call DATABASE() is spliced in, so the connection's current
        // database is used for both sizes.
        const QString schema = table.schema ? dialect.quoteLiteral(table.schema) : QStringLiteral("DATABASE()");
        return QStringLiteral("SELECT (SELECT data_length + index_length FROM information_schema.tables WHERE "
                              "table_schema = ")
            + schema + QStringLiteral(" AND table_name = ") + dialect.quoteLiteral(table.name)
            + QStringLiteral("),\n       (SELECT sum(data_length + index_length) FROM information_schema.tables "
                             "WHERE table_schema = ")
            + schema + u')';
    }
    case SQLDialect::sqlite:
    case SQLDialect::mongo:
        break;
    }
    return std::nullopt;
}

QString sqliteDatabaseSizeSQL()
{
    return QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
}

QString sqliteTableSizeSQL(const TableRef &table)
{
    const SQLDialect dialect(SQLDialect::sqlite);
    return QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name IN (SELECT name FROM sqlite_master WHERE "
                          "tbl_name = ")
        + dialect.quoteLiteral(table.name) + QStringLiteral(" AND type IN ('table','index'))");
}

// ---- the shared operations of DatabaseConnection

QCoro::Task<QList<QueryResult>> DatabaseConnection::execute(QString script, CancelToken cancel)
{
    const auto self = keepAlive();
    // The three-argument overload reports a failure inside a result; the loop below turns the
    // first one into an exception, and the results before it are then not returned.
    QList<QueryResult> results = co_await execute(std::move(script), std::nullopt, std::move(cancel));
    for (const QueryResult &result : results) {
        if (result.error)
            throw *result.error;
    }
    co_return results;
}

// Both callbacks are called unchecked, so they must be set. Progress receives the running total:
// 1,201 short rows report 500, 1000 and 1201. Cancelling takes effect between statements, and this
// function undoes none of those already run.
QCoro::Task<void> DatabaseConnection::bulkInsert(TableRef table, QStringList columns, QList<CellRow> rows,
                                                 std::function<void(qint64)> progress,
                                                 std::function<bool()> isCancelled)
{
    const auto self = keepAlive();
    InsertBatches batches(dialect(), table, columns, rows);
    while (!batches.atEnd()) {
        if (isCancelled())
            throw DatabaseError::cancelledError();
        QString statement = batches.next();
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
        // The table size has its own try block so that its failure keeps the database size read
        // above.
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
    if (results.isEmpty() || results.first().rows.isEmpty() || results.first().rows.cellCount(0) != 2)
        throw DatabaseError(QStringLiteral("The database did not return storage information."));
    // The order matches the SELECT list of storageInfoSQL(): table first, database second.
    info.table = integerCell(results.first(), 0);
    info.database = integerCell(results.first(), 1);
    co_return info;
}

} // namespace marlox
