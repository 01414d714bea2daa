#include "drivers/InsertBatches.h"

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
                             const QList<CellRow> &rows)
    : m_dialect(dialect), m_rows(rows)
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(dialect.quoteIdentifier(column));
    m_head = QStringLiteral("INSERT INTO ") + dialect.qualifiedName(table) + QStringLiteral(" (")
        + quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES\n");
}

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

} // namespace marlox
