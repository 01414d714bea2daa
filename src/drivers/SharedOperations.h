#pragma once

#include "drivers/DatabaseConnection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// The SQL that the operations shared by every driver send. Pure text builders, kept
// apart from the coroutines so each engine's statements can be read and checked.

// Splits rows into multi-row INSERT statements of literal values: at most
// kInsertBatchRows rows each, and a statement is closed early once its text passes
// kInsertBatchBytes, because servers refuse statements beyond a packet limit (MariaDB's
// max_allowed_packet) and drop the connection. A single row longer than that still goes
// alone.
class InsertBatches {
public:
    static constexpr qsizetype kInsertBatchRows = 500;
    static constexpr qsizetype kInsertBatchBytes = 2 * 1024 * 1024;

    InsertBatches(SQLDialect dialect, const TableRef &table, const QStringList &columns, const QList<CellRow> &rows);

    bool atEnd() const { return m_next >= m_rows.size(); }
    // The next statement; afterwards rowsDone() counts the rows it holds.
    QString next();
    qsizetype rowsDone() const { return m_next; }

private:
    SQLDialect m_dialect;
    QString m_head; // "INSERT INTO t (a, b) VALUES\n"
    const QList<CellRow> &m_rows;
    qsizetype m_next = 0;
};

// The one statement that answers both sizes for PostgreSQL and MySQL; nothing for the
// other engines.
std::optional<QString> storageInfoSQL(SQLDialect dialect, const TableRef &table);
// SQLite: the database file's size, then the table's pages (needs the dbstat table).
QString sqliteDatabaseSizeSQL();
QString sqliteTableSizeSQL(const TableRef &table);

} // namespace marlox
