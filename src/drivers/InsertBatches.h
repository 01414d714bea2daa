#pragma once

#include "drivers/DatabaseConnection.h"
#include "model/TargetColumn.h"

#include <QString>
#include <QStringList>

namespace marlox {

// Splits rows into multi-row INSERT statements of literal values: at most
// kInsertBatchRows rows each, and a statement is closed early rather than grow past
// kInsertBatchBytes or the connection's statement limit, because servers refuse
// statements beyond a packet limit (MariaDB's max_allowed_packet) and drop the
// connection. A single row longer than that still goes alone: its caller refuses it. For MongoDB each batch is one insertMany command of documents whose fields
// hold the texts as strings (null for NULL), since its driver takes no SQL.
class InsertBatches {
public:
    static constexpr qsizetype kInsertBatchRows = 500;
    static constexpr qsizetype kInsertBatchBytes = 2 * 1024 * 1024;

    // `literals` say how the cells of each column are written (TargetColumn::Literal,
    // the cells already taken by their column); a column without one is quoted.
    // `overridingIdentity`: see SQLDialect::insertHead.
    InsertBatches(SQLDialect dialect, const TableRef &table, const QStringList &columns, const QList<CellRow> &rows,
                  QList<TargetColumn::Literal> literals = {}, std::optional<qint64> statementByteLimit = std::nullopt,
                  bool overridingIdentity = false);

    bool atEnd() const { return m_next >= m_rows.size(); }
    // The next statement; afterwards rowsDone() counts the rows it holds.
    QString next();
    qsizetype rowsDone() const { return m_next; }
    // The UTF-8 length of the last statement next() gave.
    qint64 lastBytes() const { return m_lastBytes; }

private:
    SQLDialect m_dialect;
    void appendRow(QString &statement, const CellRow &values) const;

    QString m_head; // "INSERT INTO t (a, b) VALUES\n", or the collection's "insertMany(["
    QStringList m_fieldNames; // MongoDB: the JSON strings of the column names
    QList<TargetColumn::Literal> m_literals;
    const QList<CellRow> &m_rows;
    qsizetype m_next = 0;
    qint64 m_batchBytes = kInsertBatchBytes;
    qint64 m_lastBytes = 0;
};

} // namespace marlox
