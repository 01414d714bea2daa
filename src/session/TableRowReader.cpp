#include "session/TableRowReader.h"

#include "session/Session.h"

namespace marlox {

namespace {

// PostgreSQL types without an ordering: a table without a row identifier cannot be
// ordered by them.
bool unorderable(const QString &type)
{
    static const QStringList kTypes{QStringLiteral("json"),  QStringLiteral("xml"),  QStringLiteral("point"),
                                    QStringLiteral("line"),  QStringLiteral("lseg"), QStringLiteral("box"),
                                    QStringLiteral("path"),  QStringLiteral("polygon"), QStringLiteral("circle")};
    return kTypes.contains(type.toLower());
}

bool binaryType(const QString &type)
{
    const QString lower = type.toLower();
    return lower.contains(QStringLiteral("blob")) || lower.contains(QStringLiteral("binary"))
        || lower == QStringLiteral("geometry") || lower == QStringLiteral("bytea");
}

// The types the MySQL driver renders as X'..' or "<BLOB n bytes>".
bool mysqlPlaceholderType(const QString &typeName)
{
    return typeName == QStringLiteral("blob") || typeName == QStringLiteral("varbinary")
        || typeName == QStringLiteral("binary") || typeName == QStringLiteral("geometry");
}

DatabaseError binaryColumnError(const QString &column)
{
    return DatabaseError(QStringLiteral("The column \"") + column
                         + QStringLiteral("\" holds binary data, which is read only as a placeholder and cannot be "
                                          "written out as text."));
}

bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// ---- the page text

qsizetype TablePageQuery::extraColumnCount() const
{
    return keyColumns.size() + (binaryProbe ? 1 : 0);
}

QString TablePageQuery::sql(qint64 limit, qint64 offset, const QList<std::optional<QString>> &after) const
{
    if (dialect.kind() == SQLDialect::mongo) {
        QList<SortTerm> order = request.orderBy;
        for (const QString &key : keyColumns) {
            if (std::none_of(order.cbegin(), order.cend(), [&](const SortTerm &term) { return term.column == key; }))
                order.append(SortTerm{key, true});
        }
        return dialect.pageSQL(request.table, {}, {}, request.whereClause, order, limit, offset);
    }

    QStringList selected;
    for (const QString &column : request.columns)
        selected.append(dialect.quoteIdentifier(column));
    if (selected.isEmpty())
        selected.append(QStringLiteral("*"));
    selected.append(keyColumns);
    if (binaryProbe && !request.columns.isEmpty()) {
        QString probe = QStringLiteral("CASE");
        for (qsizetype i = 0; i < request.columns.size(); ++i)
            probe += QStringLiteral(" WHEN typeof(") + dialect.quoteIdentifier(request.columns[i])
                + QStringLiteral(") = 'blob' THEN ") + QString::number(i + 1);
        selected.append(probe + QStringLiteral(" END"));
    }

    QStringList conditions;
    if (request.whereClause && !request.whereClause->trimmed().isEmpty())
        conditions.append(u'(' + *request.whereClause + u')');
    if (paging == TablePaging::byKey && !after.isEmpty()) {
        QStringList values;
        for (qsizetype i = 0; i < keyColumns.size(); ++i) {
            const std::optional<QString> value = after.value(i);
            if (keyColumns[i] == QStringLiteral("ctid"))
                values.append(dialect.quoteLiteral(value) + QStringLiteral("::tid"));
            else if (keyColumns[i] == QStringLiteral("rowid") && value && isDigits(*value))
                values.append(*value);
            else
                values.append(dialect.quoteLiteral(value));
        }
        conditions.append(keyColumns.size() == 1
                              ? keyColumns.first() + QStringLiteral(" > ") + values.first()
                              : u'(' + keyColumns.join(QStringLiteral(", ")) + QStringLiteral(") > (")
                                    + values.join(QStringLiteral(", ")) + u')');
    }

    QStringList order;
    if (paging == TablePaging::byOffset) {
        for (const SortTerm &term : request.orderBy)
            order.append(dialect.quoteIdentifier(term.column)
                         + (term.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    const auto alreadyOrdered = [&](const QString &expression) {
        return std::any_of(request.orderBy.cbegin(), request.orderBy.cend(), [&](const SortTerm &term) {
            return paging == TablePaging::byOffset && dialect.quoteIdentifier(term.column) == expression;
        });
    };
    for (const QString &key : keyColumns + tieBreakers) {
        if (!alreadyOrdered(key))
            order.append(key + QStringLiteral(" ASC"));
    }

    QString sql = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + dialect.qualifiedName(request.table);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    if (paging == TablePaging::byOffset)
        sql += QStringLiteral(" OFFSET ") + QString::number(offset);
    return sql;
}

// ---- the reader

TableRowReader::TableRowReader(Session &session, TableReadRequest request, CancelToken cancel)
    : m_session(&session), m_cancel(std::move(cancel))
{
    m_query.request = std::move(request);
}

std::optional<TablePaging> TableRowReader::paging() const
{
    if (!m_planned)
        return std::nullopt;
    return m_query.paging;
}

void TableRowReader::checkAllowed() const
{
    if (!m_session)
        throw TaskCancelled();
    m_cancel.throwIfCancelled();
    const Session &session = *m_session;
    if (session.switchingDatabase())
        throw DatabaseError(QStringLiteral("The database is changing. Try again when it finishes."));
    if (session.changingRows())
        throw DatabaseError(QStringLiteral("A row change is in progress. Try again when it finishes."));
    if (session.applyingTab())
        throw DatabaseError(QStringLiteral("Changes are being applied. Try again when they finish."));
    if (session.bulkWriter() && session.bulkWriter() != m_writerID)
        throw Session::bulkWriteRefusal();
    if (!session.connection())
        throw DatabaseError(QStringLiteral("Not connected"));
}

QCoro::Task<void> TableRowReader::plan()
{
    TablePageQuery &query = m_query;
    query.dialect = m_session->dialect();
    if (query.dialect.kind() == SQLDialect::mongo) {
        // Every document has a unique _id: it completes any sort.
        query.keyColumns = {QStringLiteral("_id")};
        query.paging = TablePaging::byOffset;
        m_planned = true;
        co_return;
    }

    const TableRef table = query.request.table;
    const QList<ColumnInfo> columns = co_await m_session->columns(table, m_cancel);
    if (!m_session)
        throw TaskCancelled();
    if (query.request.columns.isEmpty()) {
        for (const ColumnInfo &column : columns)
            query.request.columns.append(column.name);
    }

    RowIdentifier identifier;
    try {
        identifier = co_await m_session->rowIdentifier(table, m_cancel);
    } catch (const DatabaseError &) {
        // A table whose key cannot be read is still ordered by all of its columns.
    }
    if (!m_session)
        throw TaskCancelled();

    const auto typeOf = [&](const QString &name) {
        const auto found = std::find_if(columns.cbegin(), columns.cend(),
                                        [&](const ColumnInfo &column) { return column.name == name; });
        return found == columns.cend() ? QString() : found->type;
    };
    bool keyReadsBack = true;
    switch (identifier.kind()) {
    case RowIdentifier::primaryKey:
        for (const QString &column : identifier.columns()) {
            query.keyColumns.append(query.dialect.quoteIdentifier(column));
            // A binary key arrives as a placeholder that cannot be compared with.
            keyReadsBack = keyReadsBack && !binaryType(typeOf(column));
        }
        break;
    case RowIdentifier::ctid: query.keyColumns = {QStringLiteral("ctid")}; break;
    case RowIdentifier::rowid: query.keyColumns = {QStringLiteral("rowid")}; break;
    case RowIdentifier::none:
        for (const ColumnInfo &column : columns) {
            if (!unorderable(column.type))
                query.tieBreakers.append(query.dialect.quoteIdentifier(column.name));
        }
        break;
    }
    query.paging = query.request.orderBy.isEmpty() && !query.keyColumns.isEmpty() && keyReadsBack
        ? TablePaging::byKey
        : TablePaging::byOffset;
    query.binaryProbe = query.dialect.kind() == SQLDialect::sqlite;
    m_planned = true;
}

QCoro::Task<QueryResult> TableRowReader::nextPage()
{
    if (m_atEnd)
        co_return QueryResult();
    checkAllowed();
    if (!m_planned) {
        co_await plan();
        checkAllowed();
    }

    const TablePageQuery &query = m_query;
    const QString sql = query.sql(kPageRows, m_page * kPageRows, m_lastKey);
    const std::shared_ptr<DatabaseConnection> connection = m_session->connection();
    QList<QueryResult> results;
    try {
        results = co_await connection->execute(sql, std::nullopt, m_cancel);
    } catch (const DatabaseError &error) {
        if (m_session)
            m_session->handleConnectionFailure(error, connection.get());
        throw;
    }
    if (!m_session || m_session->connection() != connection)
        throw TaskCancelled();
    if (results.isEmpty()) {
        m_atEnd = true;
        co_return QueryResult();
    }

    QueryResult page = results.first();
    if (page.error)
        throw *page.error;
    checkBinary(page);

    const qsizetype requested = query.request.columns.size();
    if (query.paging == TablePaging::byKey && !page.rows.isEmpty()) {
        m_lastKey.clear();
        const qsizetype last = page.rows.size() - 1;
        for (qsizetype i = 0; i < query.keyColumns.size(); ++i)
            m_lastKey.append(page.rows.value(last, requested + i));
    }
    if (query.dialect.kind() != SQLDialect::mongo)
        page.columns.removeIf([&](const ColumnMeta &column) { return column.index >= requested; });

    ++m_page;
    m_rowsRead += page.rows.size();
    m_atEnd = page.rows.size() < kPageRows;
    co_return page;
}

void TableRowReader::checkBinary(const QueryResult &page) const
{
    const TablePageQuery &query = m_query;
    const qsizetype requested = query.request.columns.size();
    if (query.binaryProbe) {
        const qsizetype probe = requested + query.keyColumns.size();
        for (qsizetype row = 0; row < page.rows.size(); ++row) {
            if (const std::optional<QString> column = page.rows.value(row, probe))
                throw binaryColumnError(query.request.columns.value(column->toInt() - 1));
        }
        return;
    }
    if (query.dialect.kind() != SQLDialect::mysql)
        return;
    for (const ColumnMeta &column : page.columns) {
        if (column.index >= requested || !mysqlPlaceholderType(column.typeName))
            continue;
        for (qsizetype row = 0; row < page.rows.size(); ++row) {
            if (!page.rows.isNull(row, column.index))
                throw binaryColumnError(column.name);
        }
    }
}

} // namespace marlox
