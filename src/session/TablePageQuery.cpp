/*
 * Turns one table read into SQL text and says where the cells of its result lie. plan() picks the
 * paging and fills lists of column positions; sql() and streamSQL() then wrap the SELECT that
 * selectSQL() builds from them. That SELECT gives the requested columns, then the keys, then one
 * helper per encoded column, and extraColumnCount(), binaryCells() and numberCells() count on
 * exactly this order. Change one of them and the others must follow.
 */
#include "session/TablePageQuery.h"

#include "model/BinaryText.h"
#include "model/FloatCells.h"

#include <algorithm>

namespace marlox {

namespace {

// PostgreSQL types without an ordering: a table without a row identifier cannot be
// ordered by them.
bool unorderable(const QString &type)
{
    // jsonb is missing from the list because PostgreSQL can order it.
    static const QStringList kTypes{QStringLiteral("json"),  QStringLiteral("xml"),  QStringLiteral("point"),
                                    QStringLiteral("line"),  QStringLiteral("lseg"), QStringLiteral("box"),
                                    QStringLiteral("path"),  QStringLiteral("polygon"), QStringLiteral("circle")};
    return kTypes.contains(type.toLower());
}

// Only ASCII digits pass, where QChar::isDigit would also take those of other scripts: the caller
// puts such a value into the statement unquoted. Empty text and a minus sign fail, and the value
// is then quoted.
bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The SQL literal of a SQLite key's stored value, in the value's own storage class: a key
// column without a declared type may hold integers, reals, texts and blobs side by side,
// and a text literal would compare greater than every number. Texts travel as their
// bytes, so that text that is not UTF-8 compares as stored; infinities have no literal
// of their own.
QString sqliteKeyLiteral(const QString &key)
{
    // The query returns SQL text, not the value: a text key ab comes back as CAST(X'6162' AS
    // TEXT), the integer 7 as 7. The next page pastes it in unchanged.
    return QStringLiteral("CASE typeof(%1) WHEN 'text' THEN 'CAST(X''' || hex(%1) || ''' AS TEXT)' "
                          "WHEN 'real' THEN CASE %1 WHEN 9e999 THEN '9e999' WHEN -9e999 THEN '-9e999' "
                          "ELSE quote(%1) END ELSE quote(%1) END")
        .arg(key);
}

} // namespace

// Settles the columns first, then the key, then the paging that key allows, and last the positions
// of columns needing special reading. Each step uses the results of those before it.
TablePageQuery TablePageQuery::plan(SQLDialect dialect, TableReadRequest request, const QList<ColumnInfo> &columns,
                                    const RowIdentifier &identifier, bool mayHoldConnection)
{
    TablePageQuery query;
    query.dialect = dialect;
    query.request = std::move(request);
    if (dialect.kind() == SQLDialect::mongo) {
        // Every document has a unique _id: it completes any sort.
        query.keyColumns = {QStringLiteral("_id")};
        query.paging = TablePaging::byOffset;
        return query;
    }

    // This has to come before the position lists are filled: they index request.columns, and the
    // helper columns are found by its size.
    if (query.request.columns.isEmpty()) {
        for (const ColumnInfo &column : columns)
            query.request.columns.append(column.name);
    }
    // An unknown name gives an empty type instead of failing. Names are compared with their case.
    const auto typeOf = [&](const QString &name) {
        const auto found = std::find_if(columns.cbegin(), columns.cend(),
                                        [&](const ColumnInfo &column) { return column.name == name; });
        return found == columns.cend() ? QString() : found->type;
    };
    // One key column that does not read back rules out key paging for the whole key, since the
    // next page compares all key columns together. SQLite is exempt, as its literals carry the
    // bytes.
    bool keyReadsBack = true;
    switch (identifier.kind()) {
    case RowIdentifier::primaryKey:
        query.keyLiterals = dialect.kind() == SQLDialect::sqlite;
        for (const QString &column : identifier.columns()) {
            // The size before the append is the position this key column is about to take.
            if (identifier.floatColumns().contains(column))
                query.floatKeys.append(query.keyColumns.size());
            query.keyColumns.append(dialect.quoteIdentifier(column));
            // A binary key arrives as a placeholder that cannot be compared with.
            keyReadsBack = keyReadsBack && (query.keyLiterals || !BinaryText::isBinaryType(typeOf(column)));
        }
        break;
    case RowIdentifier::ctid: query.keyColumns = {QStringLiteral("ctid")}; break;
    case RowIdentifier::rowid: query.keyColumns = {QStringLiteral("rowid")}; break;
    case RowIdentifier::none:
        // All columns of the table take part, not only the requested ones, so that rows differing
        // only in a column left out still keep a fixed order.
        for (const ColumnInfo &column : columns) {
            if (!unorderable(column.type))
                query.tieBreakers.append(dialect.quoteIdentifier(column.name));
        }
        break;
    }
    // Key paging follows the key's own order, so any user sort excludes it: a table with key id
    // sorted by name is read by offset, ordered by name and then id.
    query.paging = query.request.orderBy.isEmpty() && !query.keyColumns.isEmpty() && keyReadsBack
        ? TablePaging::byKey
        : TablePaging::byOffset;
    if (query.paging == TablePaging::byOffset && dialect.kind() == SQLDialect::mysql && mayHoldConnection)
        query.paging = TablePaging::streamed;
    // SQLite keeps a BLOB in a column of any type; the other engines by the column's type.
    for (qsizetype i = 0; i < query.request.columns.size(); ++i) {
        // On SQLite every requested column gets a helper, whatever its declared type. With three
        // requested columns and one key, a page has 3 + 1 + 3 = 7 columns.
        const QString type = typeOf(query.request.columns[i]);
        const bool binary = BinaryText::isBinaryType(type);
        if (dialect.kind() == SQLDialect::sqlite || (dialect.kind() == SQLDialect::mysql && binary))
            query.encodedColumns.append(i);
        else if (dialect.kind() == SQLDialect::postgres && binary)
            query.escapedColumns.append(i);
        if (dialect.kind() == SQLDialect::mysql && isMySQLFloatType(type))
            query.floatColumns.append(i);
    }
    return query;
}

// Count and stamps come from a single statement, so that they describe the same moment.
std::optional<QString> TablePageQuery::countCheckSQL() const
{
    if (dialect.kind() != SQLDialect::sqlite)
        return std::nullopt;
    // Each database file of the connection has its own version.
    const QString versions = request.table.schema
        ? dialect.quoteIdentifier(*request.table.schema) + QStringLiteral(".pragma_data_version")
        : QStringLiteral("pragma_data_version");
    QString sql = QStringLiteral("SELECT count(*), (SELECT data_version FROM ") + versions
        + QStringLiteral("), total_changes() FROM ") + dialect.qualifiedName(request.table);
    // A blank filter counts as none, by the same test as in selectSQL(): count and pages must
    // select the same rows.
    if (request.whereClause && !request.whereClause->trimmed().isEmpty())
        sql += QStringLiteral(" WHERE (") + *request.whereClause + u')';
    return sql;
}

// Only the count taken after the read is compared; the earlier one lends just its stamp. With
// equal stamps, 10,000 rows read against a count of 12,000 is an error; with different stamps the
// same gap is accepted, as a change may explain it.
std::optional<DatabaseError> TablePageQuery::countMismatch(const TableCount &before, const TableCount &after,
                                                           qint64 rowsRead) const
{
    if (before.stamp != after.stamp || after.rows == rowsRead)
        return std::nullopt;
    return DatabaseError(QStringLiteral("Reading %1 gave %2 rows, but the table holds %3 that match; the read is "
                                        "incomplete and was stopped.")
                             .arg(dialect.qualifiedName(request.table))
                             .arg(rowsRead)
                             .arg(after.rows));
}

// Escaped and float columns add nothing here, because they are read in their own place.
qsizetype TablePageQuery::extraColumnCount() const
{
    return keyColumns.size() + encodedColumns.size();
}

BinaryCells TablePageQuery::binaryCells() const
{
    BinaryCells cells;
    // The first position behind the keys. With three requested columns and one key it is 4, so the
    // helper of encodedColumns[1] is column 5.
    const qsizetype helpers = request.columns.size() + keyColumns.size();
    for (qsizetype i = 0; i < encodedColumns.size(); ++i)
        cells.add(encodedColumns[i],
                  dialect.kind() == SQLDialect::sqlite ? BinaryCells::Encoding::hex : BinaryCells::Encoding::base64,
                  helpers + i);
    for (const qsizetype column : escapedColumns)
        cells.add(column, BinaryCells::Encoding::escapedHex);
    return cells;
}

NumberCells TablePageQuery::numberCells() const
{
    NumberCells cells;
    if (dialect.kind() != SQLDialect::sqlite)
        return cells;
    // These are the same helper columns binaryCells() points to: one cell holds either a BLOB's
    // digits or the mark of a number.
    const qsizetype helpers = request.columns.size() + keyColumns.size();
    for (qsizetype i = 0; i < encodedColumns.size(); ++i)
        cells.add(encodedColumns[i], helpers + i);
    return cells;
}

// Key paging uses `after` and ignores `offset`; offset paging does the reverse. An empty `after`
// asks for the first page.
QString TablePageQuery::sql(qint64 limit, qint64 offset, const QList<std::optional<QString>> &after) const
{
    if (dialect.kind() == SQLDialect::mongo) {
        QList<SortTerm> order = request.orderBy;
        for (const QString &key : keyColumns) {
            // A user's sort that already names _id keeps its own direction.
            if (std::none_of(order.cbegin(), order.cend(), [&](const SortTerm &term) { return term.column == key; }))
                order.append(SortTerm{key, true});
        }
        return dialect.pageSQL(request.table, {}, {}, request.whereClause, order, limit, offset);
    }
    QString sql = selectSQL(after) + QStringLiteral(" LIMIT ") + QString::number(limit);
    if (paging == TablePaging::byOffset)
        sql += QStringLiteral(" OFFSET ") + QString::number(offset);
    return sql;
}

QString TablePageQuery::streamSQL() const
{
    return selectSQL({});
}

// Builds the statement all paging kinds share. The paging decides whether `after` becomes a
// condition, whether the user's sort applies and which columns complete the order.
QString TablePageQuery::selectSQL(const QList<std::optional<QString>> &after) const
{
    QStringList selected;
    for (qsizetype i = 0; i < request.columns.size(); ++i) {
        const QString &column = request.columns[i];
        selected.append(floatColumns.contains(i) ? exactFloatColumn(dialect, column) : dialect.quoteIdentifier(column));
    }
    if (selected.isEmpty())
        selected.append(QStringLiteral("*"));
    // Keys are selected again even when they were requested, and in every paging kind, so that key
    // i is always at request.columns.size() + i.
    for (qsizetype i = 0; i < keyColumns.size(); ++i) {
        const QString &key = keyColumns[i];
        selected.append(keyLiterals ? sqliteKeyLiteral(key) : floatKeys.contains(i) ? exactFloatValue(key) : key);
    }
    // The grid's placeholders of binary values are cheap to read; their bytes come again,
    // encoded, where they can be told from text: SQLite marks its BLOB values (and its
    // numbers, "i" or "r", never hexadecimal), and base64 keeps a MySQL value of 10 MB
    // under the server's 16 MB limit for a result.
    for (const qsizetype column : encodedColumns) {
        const QString name = dialect.quoteIdentifier(request.columns.value(column));
        // Without an ELSE, texts and NULLs give a NULL helper, while an empty BLOB gives an empty
        // text: the two stay apart.
        selected.append(dialect.kind() == SQLDialect::sqlite
                            ? QStringLiteral("CASE typeof(") + name + QStringLiteral(") WHEN 'blob' THEN hex(") + name
                                  + QStringLiteral(") WHEN 'integer' THEN 'i' WHEN 'real' THEN 'r' END")
                            : QStringLiteral("TO_BASE64(") + name + u')');
    }

    QStringList conditions;
    // The parentheses keep a filter such as a OR b whole when the key condition is joined to it
    // with AND.
    if (request.whereClause && !request.whereClause->trimmed().isEmpty())
        conditions.append(u'(' + *request.whereClause + u')');
    if (paging == TablePaging::byKey && !after.isEmpty()) {
        QStringList values;
        for (qsizetype i = 0; i < keyColumns.size(); ++i) {
            const std::optional<QString> value = after.value(i);
            const std::optional<QString> number = value && floatKeys.contains(i) ? floatComparand(*value) : std::nullopt;
            // This test comes first because the value is already SQL: quoting it again would turn
            // the number 7 into a text.
            if (keyLiterals)
                values.append(value.value_or(QStringLiteral("NULL")));
            else if (keyColumns[i] == QStringLiteral("ctid"))
                values.append(dialect.quoteLiteral(value) + QStringLiteral("::tid"));
            else if (keyColumns[i] == QStringLiteral("rowid") && value && isDigits(*value))
                values.append(*value);
            else if (number)
                values.append(*number);
            else
                values.append(dialect.quoteLiteral(value));
        }
        // Several keys compare as one row, first column first: after (3, 7) come (3, 8) and (4,
        // 1). This matches the ascending ORDER BY below; a descending key would skip or repeat
        // rows.
        conditions.append(keyColumns.size() == 1
                              ? keyColumns.first() + QStringLiteral(" > ") + values.first()
                              : u'(' + keyColumns.join(QStringLiteral(", ")) + QStringLiteral(") > (")
                                    + values.join(QStringLiteral(", ")) + u')');
    }

    QStringList order;
    if (paging != TablePaging::byKey) {
        for (const SortTerm &term : request.orderBy)
            order.append(dialect.quoteIdentifier(term.column)
                         + (term.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    // A key the user already sorts by is not added a second time: sorting by id descending on key
    // id gives just that one term.
    const auto alreadyOrdered = [&](const QString &expression) {
        return std::any_of(request.orderBy.cbegin(), request.orderBy.cend(), [&](const SortTerm &term) {
            return paging != TablePaging::byKey && dialect.quoteIdentifier(term.column) == expression;
        });
    };
    // One statement is one consistent read: it needs no total order to keep its rows apart.
    const QStringList tail = paging == TablePaging::streamed ? keyColumns : keyColumns + tieBreakers;
    for (const QString &key : tail) {
        if (!alreadyOrdered(key))
            order.append(key + QStringLiteral(" ASC"));
    }

    QString sql = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + dialect.qualifiedName(request.table);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

} // namespace marlox
