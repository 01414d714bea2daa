/*
 * Cuts a list of rows into INSERT statements, or insertMany calls for the mongo dialect. The
 * constructor builds the head that every statement repeats; each next() then appends rows from
 * m_next on until the row or byte limit stops it, leaving m_next at the first row not yet taken.
 */
#include "drivers/InsertBatches.h"

#include "model/StatementLimit.h"

namespace marlox {

InsertBatches::InsertBatches(SQLDialect dialect, const TableRef &table, const QStringList &columns,
                             const QList<CellRow> &rows, QList<TargetColumn::Literal> literals,
                             std::optional<qint64> statementByteLimit, bool overridingIdentity)
    : m_dialect(dialect), m_literals(std::move(literals)), m_rows(rows),
      m_batchBytes(std::min<qint64>(kInsertBatchBytes, statementByteLimit.value_or(kInsertBatchBytes)))
{
    if (dialect.kind() == SQLDialect::mongo) {
        for (const QString &column : columns)
            m_fieldNames.append(SQLDialect::jsonString(column));
        m_head = SQLDialect::mongoCollection(table) + QStringLiteral(".insertMany([\n");
        return;
    }
    m_head = dialect.insertHead(table, columns, overridingIdentity) + u'\n';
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
            continue;
        }
        if (!values[i]) {
            statement += QStringLiteral("NULL");
            continue;
        }
        // A column beyond the end of m_literals is written as quoted, so the list may be short or
        // empty.
        TargetColumn::appendLiteral(statement, m_dialect, m_literals.value(i, TargetColumn::Literal::quoted), *values[i]);
    }
    statement += document ? u'}' : u')';
}

QString InsertBatches::next()
{
    QString statement = m_head;
    qint64 bytes = utf8Length(m_head);
    const qsizetype first = m_next;
    while (m_next < m_rows.size() && m_next - first < kInsertBatchRows) {
        // Marks where this row begins, separator included, so that both can be measured and cut
        // off together.
        const qsizetype before = statement.size();
        if (m_next > first)
            statement += QStringLiteral(",\n");
        appendRow(statement, m_rows[m_next]);
        const qint64 added = utf8Length(QStringView(statement).sliced(before));
        // With a limit of 100 bytes, a head of 40 and rows of 30, two rows fit exactly and the
        // third is cut. The first row is exempt: it goes out even when oversized, or next() would
        // never advance.
        if (m_next > first && bytes + added > m_batchBytes) {
            statement.truncate(before); // the row opens the next statement
            break;
        }
        bytes += added;
        ++m_next;
    }
    if (m_dialect.kind() == SQLDialect::mongo) {
        statement += QStringLiteral("\n])");
        bytes += 3;
    }
    m_lastBytes = bytes;
    return statement;
}

} // namespace marlox
