/*
 * Converts the text cells of one file record into the values an import inserts, and names the cell
 * that stops it. importRowValues() walks the plan's fields: a field without a kind passes its text
 * on, while a field with one goes through newTableValue(), which settles blanks, respelled numbers
 * and then, through typedValue(), whether the created column holds the value. A misfit leaves as a
 * thrown DatabaseError. The decimal checks count on the size the column was created with, so
 * decimalSizeFor(), newColumnType() and the plan must agree on it.
 */
#include "model/ImportRowValues.h"

#include "model/CSVTypeInference.h"
#include "model/DatabaseError.h"
#include "model/DecimalNumber.h"
#include "model/NumberText.h"
#include "model/TargetColumn.h"

#include <limits>

namespace marlox {

namespace {

using K = InferredKind;

// Whether the decimal column a dialect creates stores the number without changing it.
bool decimalHolds(SQLDialect dialect, const DecimalSize &size, const QString &text)
{
    const std::optional<DecimalNumber> number = DecimalNumber::read(text);
    if (!number)
        return false;
    switch (dialect.kind()) {
    case SQLDialect::sqlite: return doubleHolds(text); // REAL
    // The digits before the point have precision minus scale places: a decimal(38,10) takes up to
    // 28 before it and 10 after. One fraction digit more would be rounded away, so it is refused
    // here.
    case SQLDialect::mysql:
        return number->integerDigits() <= size.precision - size.scale && number->fractionDigits() <= size.scale;
    case SQLDialect::postgres:
    case SQLDialect::mongo: return true;
    }
    return false;
}

bool integerHolds(SQLDialect dialect, K kind, const QString &text)
{
    // The kind is asked first, so a text such as 1.5 is refused before any range is looked at.
    const std::optional<K> found = CSVTypeInference::kind(text);
    if (found != K::integer && found != K::bigint)
        return false;
    // SQLite's INTEGER is 64 bits wide; elsewhere the integer kind is a 32-bit column.
    if (kind == K::bigint || dialect.kind() == SQLDialect::sqlite)
        return true;
    // Read as 64 bits and then compared: 2147483647 passes, 2147483648 needs the bigint kind.
    const std::optional<qint64> value = parseInteger(text);
    return value && *value >= std::numeric_limits<qint32>::min() && *value <= std::numeric_limits<qint32>::max();
}

// The value a trimmed, non-blank cell inserts into the field's created column; nothing
// when the column cannot hold it.
std::optional<QString> typedValue(SQLDialect dialect, const ImportField &field, const QString &text)
{
    // The field must have a kind; importRowValues() sends only such fields here. Apart from
    // Booleans, which become the dialect's literal, an accepted text is returned unchanged.
    const K kind = *field.kind;
    // What the text reads as, asked only where it decides: integers and Booleans are
    // checked by their own readers, and an import asks this of every cell.
    const auto found = [&text] { return CSVTypeInference::kind(text); };
    switch (kind) {
    case K::boolean:
        if (const std::optional<bool> truth = TargetColumn::booleanWord(text))
            return dialect.booleanLiteral(*truth);
        return std::nullopt;
    case K::integer:
    case K::bigint:
        if (integerHolds(dialect, kind, text))
            return text;
        return std::nullopt;
    case K::decimal: {
        const std::optional<K> number = found();
        // Whole numbers are welcome in a decimal column, but their digits still have to fit its
        // size.
        if ((number == K::integer || number == K::bigint || number == K::decimal)
            && decimalHolds(dialect, field.decimalSize, text))
            return text;
        return std::nullopt;
    }
    case K::date:
        if (found() == K::date)
            return text;
        return std::nullopt;
    case K::timestamp: {
        // A bare date is accepted for a timestamp, while the date kind above refuses a timestamp,
        // whose time of day it would lose.
        const std::optional<K> moment = found();
        if (moment == K::date || moment == K::timestamp)
            return text;
        return std::nullopt;
    }
    case K::text: return text;
    }
    return std::nullopt;
}

QString shownValue(const QString &cell)
{
    // Quotes around nothing or around spaces would be hard to read in a message, so these two
    // cases are put in words.
    if (CSVTypeInference::trimmed(cell).isEmpty())
        return cell.isEmpty() ? QStringLiteral("an empty value") : QStringLiteral("a blank value");
    constexpr qsizetype kShown = 40;
    return u'"' + (cell.size() > kShown ? cell.left(kShown) + QChar(0x2026) : cell) + u'"';
}

QString columnType(const ImportRowPlan &plan, const ImportField &field)
{
    return newColumnType(plan.dialect, *field.kind, field.decimalSize);
}

DatabaseError misfit(const ImportRowPlan &plan, const ImportField &field, const QString &cell, qint64 rowNumber)
{
    // The message says that nothing was imported, which holds only if the caller undoes the rows
    // it wrote before this one.
    return DatabaseError(importCellName(rowNumber, field.column) + QStringLiteral(": ") + shownValue(cell)
                         + QStringLiteral(" does not fit the new column's type ") + columnType(plan, field)
                         + QStringLiteral(". Nothing was imported; choose a type that holds it (text holds any "
                                          "value) and import again."));
}

DatabaseError respelled(const ImportRowPlan &plan, const ImportField &field, const QString &cell,
                        const QString &plain, qint64 rowNumber)
{
    return DatabaseError(importCellName(rowNumber, field.column) + QStringLiteral(": ") + shownValue(cell)
                         + QStringLiteral(" would be stored as ") + plain + QStringLiteral(" in the new column's type ")
                         + columnType(plan, field)
                         + QStringLiteral(". Nothing was imported; choose the text type to keep it as written and "
                                          "import again."));
}

bool isNumeric(K kind)
{
    return kind == K::integer || kind == K::bigint || kind == K::decimal;
}

Cell newTableValue(const ImportRowPlan &plan, const ImportField &field, const QString &cell, qint64 rowNumber)
{
    // The order matters: text is settled before any trimming can reach the stored value, and
    // blanks before the number and kind checks, which expect a non-blank text.
    const K kind = *field.kind;
    const QString trimmed = CSVTypeInference::trimmed(cell);
    if (kind == K::text) {
        // A quoted empty field is the empty string; only an unquoted one can be NULL.
        if (trimmed.isEmpty() && (cell.isNull() || !cell.isEmpty()) && plan.emptyAsNull)
            return std::nullopt;
        // The cell as read, not the trimmed copy: spaces around a text are part of it.
        return cell;
    }
    if (trimmed.isEmpty()) {
        // Outside text columns a quoted empty field counts as blank too, since no such kind has an
        // empty value.
        if (plan.emptyAsNull)
            return std::nullopt;
        throw misfit(plan, field, cell, rowNumber);
    }
    // A code such as "004" would come back as another text; a kind the user picked takes
    // the number it reads as.
    const QString plain = isNumeric(kind) ? CSVTypeInference::plainNumber(trimmed) : trimmed;
    // With "004", plain is "4": the import stops here unless the user picked the kind, and
    // otherwise goes on with "4", which must still pass the range and size checks.
    if (plain != trimmed && !field.kindChosen)
        throw respelled(plan, field, cell, plain, rowNumber);
    if (const std::optional<QString> value = typedValue(plan.dialect, field, plain))
        return *value;
    throw misfit(plan, field, cell, rowNumber);
}

} // namespace

CellRow importRowValues(const ImportRowPlan &plan, const QStringList &record, qint64 rowNumber)
{
    CellRow values;
    values.reserve(plan.fields.size());
    for (const ImportField &field : plan.fields) {
        // A cell the record lacks reads as an unquoted empty field.
        const QString cell = record.value(field.fileColumn);
        // An existing table's cells are not trimmed or checked: a cell of spaces goes through as
        // it is, where a created table would make it NULL under emptyAsNull. A quoted empty field
        // becomes NULL only if the column cannot hold an empty text.
        if (field.kind)
            values.append(newTableValue(plan, field, cell, rowNumber));
        else
            values.append(plan.emptyAsNull && (cell.isNull() || (cell.isEmpty() && !field.holdsEmptyText)) ? Cell()
                                                                                                          : Cell(cell));
    }
    return values;
}

DecimalSize decimalSizeFor(const ColumnDigits &digits)
{
    constexpr int kMaxPrecision = 65;
    constexpr int kMaxScale = 30;
    // Scale is settled first, then the integer digits get what is left. 3 integer and 2 fraction
    // digits give scale 10 and 28 integer places, decimal(38,10); 60 and 2 leave only 5 for the
    // scale, decimal(65,5). With 50 and 30 the sum of 80 is cut to decimal(65,30), so 35 integer
    // places remain and decimalHolds() refuses longer numbers.
    const int wanted = int(std::min<qsizetype>(digits.integer, kMaxPrecision));
    const int scale = std::max(int(std::min<qsizetype>(digits.fraction, kMaxScale)), std::min(10, kMaxPrecision - wanted));
    const int integers = std::max(wanted, std::min(28, kMaxPrecision - scale));
    return DecimalSize{std::min(kMaxPrecision, integers + scale), scale};
}

QString newColumnType(SQLDialect dialect, InferredKind kind, const DecimalSize &size)
{
    // Only MySQL's decimal spells out its size; for the other types the size is ignored.
    if (kind == K::decimal && dialect.kind() == SQLDialect::mysql)
        return QStringLiteral("decimal(%1,%2)").arg(size.precision).arg(size.scale);
    return dialect.typeName(kind);
}

QString importCellName(qint64 rowNumber, const std::optional<QString> &column)
{
    return RowNames().cell(rowNumber, column);
}

QString RowNames::operator()(qint64 number) const
{
    // Numbers count from 1 over the whole write, but the callback wants an index into the rows
    // given: with 1000 rows before, row 1012 is index 11. The number must therefore be greater
    // than `before` when a callback is set.
    return named ? named(number - before - 1) : QStringLiteral("Row ") + QString::number(number);
}

QString RowNames::cell(qint64 number, const std::optional<QString> &column) const
{
    QString name = (*this)(number);
    if (column)
        name += QStringLiteral(", column \"") + *column + u'"';
    return name;
}

} // namespace marlox
