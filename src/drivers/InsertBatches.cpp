#include "drivers/InsertBatches.h"

#include "model/BinaryText.h"

namespace marlox {

namespace {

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

} // namespace

InsertBatches::InsertBatches(SQLDialect dialect, const TableRef &table, const QStringList &columns,
                             const QList<CellRow> &rows, QList<bool> binaryColumns)
    : m_dialect(dialect), m_binaryColumns(std::move(binaryColumns)), m_rows(rows)
{
    if (dialect.kind() == SQLDialect::mongo) {
        for (const QString &column : columns)
            m_fieldNames.append(SQLDialect::jsonString(column));
        m_head = SQLDialect::mongoCollection(table) + QStringLiteral(".insertMany([\n");
        return;
    }
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(dialect.quoteIdentifier(column));
    m_head = QStringLiteral("INSERT INTO ") + dialect.qualifiedName(table) + QStringLiteral(" (")
        + quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES\n");
}

void InsertBatches::appendRow(QString &statement, const CellRow &values) const
{
    const bool document = m_dialect.kind() == SQLDialect::mongo;
    statement += document ? u'{' : u'(';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            statement += QStringLiteral(", ");
        if (document) {
            statement += m_fieldNames.value(i) + QStringLiteral(": ");
            statement += values[i] ? SQLDialect::jsonString(*values[i]) : QStringLiteral("null");
        } else if (values[i] && m_binaryColumns.value(i)) {
            BinaryText::appendSQLLiteral(statement, m_dialect, QStringView(*values[i]).sliced(2));
        } else {
            m_dialect.appendLiteral(statement, values[i]);
        }
    }
    statement += document ? u'}' : u')';
}

QString InsertBatches::next()
{
    QString statement = m_head;
    qsizetype bytes = utf8Length(m_head);
    const qsizetype first = m_next;
    while (m_next < m_rows.size() && m_next - first < kInsertBatchRows && (m_next == first || bytes <= kInsertBatchBytes)) {
        if (m_next > first) {
            statement += QStringLiteral(",\n");
            bytes += 2;
        }
        const qsizetype start = statement.size();
        appendRow(statement, m_rows[m_next]);
        bytes += utf8Length(QStringView(statement).sliced(start));
        ++m_next;
    }
    if (m_dialect.kind() == SQLDialect::mongo)
        statement += QStringLiteral("\n])");
    return statement;
}

} // namespace marlox
