#pragma once

#include "drivers/InsertBatches.h"
#include "model/DatabaseError.h"
#include "model/DecimalNumber.h"
#include "model/ImportRowValues.h"
#include "model/OffsetTimes.h"
#include "model/ResultRows.h"
#include "model/SQLDialect.h"
#include "model/SQLScript.h"
#include "model/TextRange.h"
#include "model/Schema.h"
#include "model/TargetColumn.h"

#include <QList>
#include <QStringList>

namespace marlox {

// The statements that insert some rows, built before they are sent.
struct PreparedInsert {
    QList<SQLScript> statements;
    QList<qsizetype> rowsAfter; // rows held by the statements up to and including each

    qsizetype rowCount() const { return rowsAfter.isEmpty() ? 0 : rowsAfter.last(); }
};

// Turns rows into the insert statements of one table (InsertBatches), each handed down
// split as the driver reads it, so the driver's queue, which waits on the server in
// between, does not lex them again. Building them costs as much as sending them, so a
// writer hands this out as a value that a caller can use on another thread while
// earlier statements run.
class InsertBuilder {
public:
    InsertBuilder() = default;
    // `given` says how the cells of each column are spelled (written, when a column has
    // none): "\x…" hexadecimal text of bytes, a bit string…
    InsertBuilder(SQLDialect dialect, TableRef table, QStringList columns, QList<TargetColumn::Given> given = {},
                  std::optional<qint64> statementByteLimit = std::nullopt);

    // `names` names the rows (by default their number over the whole write, after the
    // rows of the same write built before these). PostgreSQL text cannot hold a NUL
    // character, so there such a value throws a DatabaseError naming its row and column;
    // so does a cell of a binary column that is in neither notation of bytes ("\x…", the
    // grid's X'…'), and a row whose statement alone is longer than the connection's
    // statement limit (naming its longest value's column), and a value its column does
    // not take (TargetColumn).
    PreparedInsert build(const QList<CellRow> &rows, const RowNames &names) const;
    // The digits of a fraction of a second each column keeps (keptSecondDigits), in the
    // order of the columns: a time with more non-zero digits than its column keeps
    // throws a DatabaseError naming its row and column instead of being rounded.
    void setKeptSecondDigits(QList<std::optional<int>> digits) { m_secondDigits = std::move(digits); }
    // What each column keeps of a number (keptNumbers), in the order of the columns: a
    // number the column would round throws a DatabaseError naming its row and column.
    void setKeptNumbers(QList<std::optional<KeptNumbers>> numbers) { m_numbers = std::move(numbers); }
    // The target's columns, in the order of the columns: each cell goes as its column
    // takes it (TargetColumn::take), and one it refuses throws a DatabaseError naming its
    // row and column. Without them every cell goes as given, quoted.
    void setTargetColumns(QList<TargetColumn> columns) { m_targets = std::move(columns); }
    // Whether the values of identity columns the engine would number itself go in as
    // written (SQLDialect::insertHead).
    void setOverridingIdentity(bool overriding) { m_overridingIdentity = overriding; }
    // What each column makes of a time with an offset (OffsetTimes::columnZone) and how
    // to name its type to the user, in the order of the columns: such a time goes in UTC
    // where the column drops offsets, and throws a DatabaseError naming its row and
    // column where no text without one names its instant.
    void setColumnZones(QList<OffsetTimes::ColumnZone> zones, QStringList types)
    {
        m_zones = std::move(zones);
        m_zoneTypes = std::move(types);
    }

    // The value of a statement build() made that an engine's refusal points at: its row,
    // counted within the statement from 1, and its column when known. PostgreSQL points
    // at the value by position; MySQL and MariaDB end the message with the statement's
    // row ("… for column `db`.`t`.`a` at row 3"). Nothing when the refusal names no row.
    struct RefusedCell {
        qint64 row = 0;
        std::optional<QString> column;
    };
    std::optional<RefusedCell> refusedCell(const QString &statement, const DatabaseError &error) const;
    // The one of these columns a refusal names, where it names one alone: PostgreSQL's
    // column field (a NOT NULL), SQLite's "NOT NULL constraint failed: t.c", "UNIQUE
    // constraint failed: t.c" and a STRICT table's "cannot store TEXT value in INTEGER
    // column t.c". Nothing otherwise.
    std::optional<QString> refusedColumn(const DatabaseError &error) const;
    // A statement build() made for SQL, split into one statement per row, in order.
    QStringList rowStatements(const QString &statement) const;
    // A statement of one row (rowStatements), split into one statement per column that
    // inserts that column's value alone, in the order of the columns.
    QStringList columnStatements(const QString &rowStatement) const;

private:
    // Where the rows of a statement build() made stand: the text up to VALUES, then each
    // row's parentheses and values.
    struct RowText {
        TextRange row;
        QList<TextRange> values;
    };
    struct StatementRows {
        qsizetype headEnd = 0;
        QList<RowText> rows;
    };
    StatementRows statementRows(const QString &statement) const;
    std::optional<RefusedCell> firstNullIn(const QString &statement, const DatabaseError &error) const;
    // The rows with their times as the columns take them; nothing when no column changes any.
    std::optional<QList<CellRow>> inColumnZones(const QList<CellRow> &rows, const RowNames &names) const;
    void checkCells(const QList<CellRow> &rows, const RowNames &names) const;
    void checkSecondDigits(const QList<CellRow> &rows, const RowNames &names) const;
    void checkNumbers(const QList<CellRow> &rows, const RowNames &names) const;
    // The rows with their cells as their columns take them; nothing when no column
    // changes any.
    std::optional<QList<CellRow>> takenValues(const QList<CellRow> &rows, const RowNames &names) const;
    TargetColumn::Given given(qsizetype column) const { return m_given.value(column, TargetColumn::Given::written); }
    QList<TargetColumn::Literal> literals() const;
    // Bytes a copy read, or a file's cell in a binary column, which must hold bytes: a
    // file spells them as exports write them.
    bool isBinary(qsizetype column) const
    {
        return given(column) == TargetColumn::Given::hexBytes
            || (given(column) == TargetColumn::Given::written && m_targets.value(column).isBinary());
    }
    DatabaseError rowTooLong(const CellRow &row, const QString &rowName, qint64 bytes) const;

    SQLDialect m_dialect = SQLDialect::postgres;
    TableRef m_table;
    QStringList m_columns;
    QList<std::optional<int>> m_secondDigits;
    QList<std::optional<KeptNumbers>> m_numbers;
    QList<OffsetTimes::ColumnZone> m_zones;
    QStringList m_zoneTypes;
    QList<TargetColumn::Given> m_given;
    QList<TargetColumn> m_targets;
    std::optional<qint64> m_statementByteLimit;
    bool m_overridingIdentity = false;
};

} // namespace marlox
