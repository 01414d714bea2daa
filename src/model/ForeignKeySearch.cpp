/*
 * Builds the query behind a foreign-key picker and the texts shown for its rows. A typed search is
 * trimmed by term(), and sql() turns it into a pattern matched against several columns of the
 * referenced table, or into an unfiltered page when it is empty. For the rows that come back,
 * referencedIndex() finds the key's position, rowLabel() uses it to split a row into key and other
 * values, and footer() words the count. Nothing is kept between calls.
 */
#include "model/ForeignKeySearch.h"

namespace marlox::ForeignKeySearch {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The column as text, so that a pattern can be matched against numbers and dates too; SQLite's
// LIKE converts its operand by itself. A quote inside the name is doubled: a"b becomes "a""b".
QString columnExpression(SQLDialect dialect, const QString &name)
{
    QString doubleQuoted = name;
    doubleQuoted.replace(u'"', QStringLiteral("\"\""));
    doubleQuoted = u'"' + doubleQuoted + u'"';
    switch (dialect.kind()) {
    case SQLDialect::sqlite: return doubleQuoted;
    case SQLDialect::postgres: return doubleQuoted + QStringLiteral("::text");
    case SQLDialect::mysql: return QStringLiteral("CAST(") + dialect.quoteIdentifier(name) + QStringLiteral(" AS CHAR)");
    case SQLDialect::mongo: return QStringLiteral("CAST(") + doubleQuoted + QStringLiteral(" AS CHAR)");
    }
    return doubleQuoted;
}

QString shown(const Cell &value)
{
    return value.value_or(QStringLiteral("NULL"));
}

} // namespace

QString term(const QString &search)
{
    // A search of blanks alone ends with begin == end and gives an empty term, for which sql()
    // adds no condition.
    qsizetype begin = 0;
    qsizetype end = search.size();
    while (begin < end && isHorizontalSpace(search.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(search.at(end - 1)))
        --end;
    return search.mid(begin, end - begin);
}

QString sql(SQLDialect dialect, const ForeignKeyInfo &fk, const QStringList &columns, const QString &term)
{
    std::optional<QString> where;
    if (!term.isEmpty()) {
        QStringList names = columns.mid(0, kSearchedColumns);
        if (names.isEmpty())
            names = {fk.refColumn};
        // Backslash is the escape character on every engine, named in an ESCAPE clause
        // because SQLite's LIKE has none of its own.
        QString escaped = term;
        // Backslashes go first: the other way round, the one put before "%" would be doubled as
        // well. 50% becomes 50\%, and a\b becomes a\\b.
        escaped.replace(u'\\', QStringLiteral("\\\\"));
        escaped.replace(u'%', QStringLiteral("\\%"));
        QString pattern = dialect.quoteLiteral(u'%' + escaped + u'%');
        if (dialect.kind() != SQLDialect::mongo)
            pattern += QStringLiteral(" ESCAPE ") + dialect.quoteLiteral(QStringLiteral("\\"));
        const QString op = dialect.kind() == SQLDialect::postgres ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
        QStringList conditions;
        for (const QString &name : names)
            conditions.append(columnExpression(dialect, name) + u' ' + op + u' ' + pattern);
        where = conditions.join(QStringLiteral(" OR "));
    }
    return dialect.pageSQL(fk.refTable, {}, {}, where, {SortTerm{fk.refColumn, true}}, kLimit, 0);
}

qsizetype referencedIndex(const QueryResult &result, const QString &refColumn)
{
    for (qsizetype i = 0; i < result.columns.size(); ++i) {
        if (result.columns.at(i).name == refColumn)
            return i;
    }
    return 0;
}

RowLabel rowLabel(const QueryResult &result, const ResultRow &row, qsizetype refIndex)
{
    RowLabel label;
    // The cell is taken by refIndex while the loop skips by column.index, so a column's index has
    // to be the position of its cell in the row.
    label.picked = row.values.value(refIndex);
    label.value = shown(label.picked);
    QStringList others;
    for (const ColumnMeta &column : result.columns) {
        if (column.index == refIndex)
            continue;
        if (others.size() == kOtherValues)
            break;
        others.append(shown(row.values.value(column.index)));
    }
    label.others = others.join(QStringLiteral(" · "));
    return label;
}

QString footer(qsizetype rowCount)
{
    // The query stops at kLimit rows, so a full page cannot tell whether more rows match.
    if (rowCount >= kLimit)
        return QStringLiteral("First %1 matches").arg(kLimit);
    return QString::number(rowCount) + (rowCount == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
}

} // namespace marlox::ForeignKeySearch
