#pragma once

#include "model/ColumnDigits.h"
#include "model/InferredKind.h"
#include "model/ResultRows.h"
#include "model/SQLDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace marlox {

// The digits of the MySQL decimal a new table's decimal column is created with.
struct DecimalSize {
    int precision = 38;
    int scale = 10;

    friend bool operator==(const DecimalSize &, const DecimalSize &) = default;
};

// One column an import fills: the file column it reads, the table column's name and,
// for a table the import creates, the kind that table column was created with.
struct ImportField {
    qint64 fileColumn = 0;
    QString column;
    // None for an existing table: its cells go as read, and the writer converts them by
    // the column's type (TargetColumn).
    std::optional<InferredKind> kind;
    // Whether the user picked the kind. A number spelled otherwise than plainly ("004",
    // "+33") goes into a numeric kind only then, as the number it reads as.
    bool kindChosen = false;
    // The created column's size where the kind is MySQL's decimal.
    DecimalSize decimalSize;
    // For an existing table: whether its column holds the empty text
    // (TargetColumn::holdsEmptyText).
    bool holdsEmptyText = true;

    friend bool operator==(const ImportField &, const ImportField &) = default;
};

// What an import turns records into, fixed when the run starts.
struct ImportRowPlan {
    QList<ImportField> fields;
    bool emptyAsNull = true;
    SQLDialect dialect = SQLDialect::postgres;
};

// The values one record of the file inserts, in the order of the plan's fields.
//
// A record's cells come from CSV::parse: an unquoted empty field (or a cell the record
// lacks) is a null QString, a quoted one ("") an empty string that is not null. The
// first is NULL when `emptyAsNull` is on; the second is the empty string where the
// column holds one (a text column, as CSV exports write an empty text), and NULL when
// `emptyAsNull` is on in a column that does not (a number, a time…).
//
// A column of a created table takes only values its kind holds as they are: booleans
// from true/false, t/f, yes/no (any case), integers within the column's range, numbers
// the created column stores exactly (SQLite's REAL holds what a double reads back, a
// MySQL decimal the integer and fraction digits of its size), dates and timestamps in
// the forms the inference knows, and numbers spelled plainly unless the user picked the
// kind. Anything else throws a DatabaseError naming the row (`rowNumber`, counted from 1
// over the data rows) and the column, so that no value is changed on its way in.
CellRow importRowValues(const ImportRowPlan &plan, const QStringList &record, qint64 rowNumber);

// The MySQL decimal that holds every number of a column: room for their integer and
// fraction digits, and for at least 28 and 10 where the engine's 65 digits (30 after the
// point) leave it.
DecimalSize decimalSizeFor(const ColumnDigits &digits);

// The type a new table's column of `kind` is created with: SQLDialect::typeName, the
// MySQL decimal of the given size.
QString newColumnType(SQLDialect dialect, InferredKind kind, const DecimalSize &size);

// "Row N, column "c"" (or "Row N" without a column): how an import names the value that
// stops it, the rows counted from 1 over the data rows.
QString importCellName(qint64 rowNumber, const std::optional<QString> &column);

// How a writer names the rows it was given when one stops it: by their number over the
// whole write, counted from 1, as a file's rows are known ("Row 12"); or by the name its
// caller gives each (a copy names a row by its key in the source, whose engine may keep
// the rows in another order than the one the user knows).
struct RowNames {
    // The name of a row, by its index among the rows given (from 0).
    using Named = std::function<QString(qsizetype row)>;

    // Rows numbered from 1 after `before` rows of the same write (implicit: a number is
    // how most writes name their rows).
    RowNames(qint64 before = 0, Named named = {}) : before(before), named(std::move(named)) {}

    qint64 before;
    Named named;

    // The name of the row `number` of the whole write (from 1).
    QString operator()(qint64 number) const;
    // That name followed by ", column "c"" where a column is named.
    QString cell(qint64 number, const std::optional<QString> &column) const;
};

} // namespace marlox
