/*
 * Drives one table read from the first page to the last. The first nextPage() plans the query;
 * each call then runs a page statement or takes a piece of the stream, remembers the last key,
 * cuts off the helper columns and checks the texts. Page number, last key and row count carry over
 * between calls, so one page must finish before the next is asked for. The session can go away
 * during any co_await, which is why it is tested again after each one.
 */
#include "session/TableRowReader.h"

#include "model/CellTextCheck.h"
#include "model/FloatCells.h"
#include "session/Session.h"

namespace marlox {

// Sends nothing yet. A call to readForWriter() belongs before the first page, because planning
// reads the writer's ID to decide about streaming.
TableRowReader::TableRowReader(Session &session, TableReadRequest request, CancelToken cancel)
    : m_session(&session), m_cancel(std::move(cancel)), m_request(std::move(request))
{
}

std::optional<TablePaging> TableRowReader::paging() const
{
    // Before planning, m_query holds its default byOffset, which would pass for a real answer.
    if (!m_planned)
        return std::nullopt;
    return m_query.paging;
}

void TableRowReader::checkAllowed() const
{
    if (!m_session)
        throw TaskCancelled();
    m_cancel.throwIfCancelled();
    if (std::optional<DatabaseError> refusal = m_session->directReadRefusal(m_writerID))
        throw *refusal;
}

QCoro::Task<void> TableRowReader::plan()
{
    const SQLDialect dialect = m_session->dialect();
    if (dialect.kind() == SQLDialect::mongo) {
        m_query = TablePageQuery::plan(dialect, std::move(m_request), {}, {});
        m_planned = true;
        co_return;
    }

    const TableRef table = m_request.table;
    const QList<ColumnInfo> columns = co_await m_session->columns(table);
    if (!m_session)
        throw TaskCancelled();
    m_cancel.throwIfCancelled();
    RowIdentifier identifier;
    try {
        identifier = co_await m_session->rowIdentifier(table);
    } catch (const DatabaseError &) {
        // A table whose key cannot be read is still ordered by all of its columns.
    }
    if (!m_session)
        throw TaskCancelled();
    m_cancel.throwIfCancelled();
    // A read that feeds a writer must leave the connection free between pages, so it is planned
    // without streaming.
    m_query = TablePageQuery::plan(dialect, std::move(m_request), columns, identifier, !m_writerID);
    // count() takes its statement from m_query, so the query must be in place first.
    if (m_query.countCheckSQL())
        m_countBefore = co_await count();
    m_planned = true;
}

QCoro::Task<std::optional<QueryResult>> TableRowReader::execute(QString sql)
{
    // This copy keeps the connection alive while the statement runs, even if the session replaces
    // its own meanwhile.
    const std::shared_ptr<DatabaseConnection> connection = m_session->connection();
    QList<QueryResult> results;
    try {
        results = co_await connection->execute(sql, std::nullopt);
    } catch (const DatabaseError &error) {
        if (m_session)
            m_session->handleConnectionFailure(error, connection.get());
        throw;
    }
    // Rows from a connection the session has since replaced are dropped.
    if (!m_session || m_session->connection() != connection)
        throw TaskCancelled();
    m_cancel.throwIfCancelled();
    if (results.isEmpty())
        co_return std::nullopt;
    // A statement's error can also arrive inside its result, without being thrown.
    if (results.first().error)
        throw *results.first().error;
    co_return results.takeFirst();
}

QCoro::Task<std::optional<QueryResult>> TableRowReader::nextPiece()
{
    if (!m_stream) {
        const std::shared_ptr<DatabaseConnection> &connection = m_session->connection();
        m_streamConnection = connection.get();
        m_stream.emplace(connection->streamRows(m_query.streamSQL(), kPageRows, m_cancel));
    }
    std::optional<QueryResult> piece;
    try {
        piece = co_await m_stream->next();
    } catch (const DatabaseError &error) {
        if (m_session)
            m_session->handleConnectionFailure(error, m_streamConnection);
        throw;
    }
    if (!m_session || m_session->connection().get() != m_streamConnection)
        throw TaskCancelled();
    m_cancel.throwIfCancelled();
    co_return piece;
}

QCoro::Task<TableCount> TableRowReader::count()
{
    // Callers make sure the statement exists: plan() tests for it, and nextPage() goes by
    // m_countBefore.
    const std::optional<QueryResult> result = co_await execute(*m_query.countCheckSQL());
    if (!result || result->rows.isEmpty())
        throw DatabaseError(QStringLiteral("The table's rows could not be counted."));
    const ResultRows &rows = result->rows;
    // The slash keeps the two stamps apart: 1 and 23 give 1/23, 12 and 3 give 12/3.
    co_return TableCount{rows.value(0, 0).value_or(QString()).toLongLong(),
                         rows.value(0, 1).value_or(QString()) + u'/' + rows.value(0, 2).value_or(QString())};
}

QCoro::Task<QueryResult> TableRowReader::nextPage()
{
    if (m_atEnd)
        co_return QueryResult();
    checkAllowed();
    if (!m_planned) {
        co_await plan();
        // Planning waited on the server, and the session may have begun refusing reads in that
        // time.
        checkAllowed();
    }

    const TablePageQuery &query = m_query;
    std::optional<QueryResult> read;
    if (query.paging == TablePaging::streamed)
        read = co_await nextPiece();
    else
        read = co_await execute(query.sql(kPageRows, m_page * kPageRows, m_lastKey));
    if (!read) {
        m_atEnd = true;
        co_return QueryResult();
    }
    QueryResult page = std::move(*read);

    const qsizetype requested = query.request.columns.size();
    // The next page starts behind this page's last row, whose key cells follow the requested
    // columns.
    if (query.paging == TablePaging::byKey && !page.rows.isEmpty()) {
        m_lastKey.clear();
        const qsizetype last = page.rows.size() - 1;
        for (qsizetype i = 0; i < query.keyColumns.size(); ++i)
            m_lastKey.append(page.rows.value(last, requested + i));
    }
    // Only the column descriptions go; the rows keep their helper cells, which binaryCells() and
    // numberCells() point to. MongoDB is left out because its request may name no columns, and all
    // of them would be cut.
    if (query.dialect.kind() != SQLDialect::mongo)
        page.columns.removeIf([&](const ColumnMeta &column) { return column.index >= requested; });
    restoreFloats(page, query.floatColumns);
    // m_rowsRead still excludes this page here, so it tells how many rows came before it.
    if (const std::optional<DatabaseError> error = invalidTextError(page.columns, page.rows, m_rowsRead))
        throw *error;

    ++m_page;
    m_rowsRead += page.rows.size();
    // A table of exactly 10,000 rows takes a third, empty page to reach its end.
    m_atEnd = page.rows.size() < kPageRows;
    if (m_atEnd && m_countBefore) {
        const TableCount after = co_await count();
        if (const std::optional<DatabaseError> error = query.countMismatch(*m_countBefore, after, m_rowsRead))
            throw *error;
    }
    co_return page;
}

} // namespace marlox
