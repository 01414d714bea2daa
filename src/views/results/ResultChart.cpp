/*
 * Turns a query result and the chosen columns into plain plot data, with no drawing. A sample of
 * the leading rows decides which columns can serve as Y, and a first X and Y are picked from that.
 * One pass over the leading rows then yields the points and, beside them, a tally of the rows left
 * out; the X labels are taken from the points and the note under the chart from the tally. Nothing
 * but the constant list of kinds outlives a call.
 */
#include "views/results/ResultChart.h"

#include "model/NumberText.h"

#include <QLocale>

#include <cmath>

namespace marlox::ResultChart {

const QList<Kind> &allKinds()
{
    static const QList<Kind> kinds = {Kind::bar, Kind::line, Kind::area, Kind::scatter, Kind::pie};
    return kinds;
}

QString toString(Kind kind)
{
    switch (kind) {
    case Kind::bar: return QStringLiteral("Bar");
    case Kind::line: return QStringLiteral("Line");
    case Kind::area: return QStringLiteral("Area");
    case Kind::scatter: return QStringLiteral("Scatter");
    case Kind::pie: return QStringLiteral("Pie");
    }
    return {};
}

// Compares with what toString gives, so a kind's name lives in one place. The match is exact:
// "Bar" gives Kind::bar, "bar" gives nothing.
std::optional<Kind> kindFromString(QStringView text)
{
    for (const Kind kind : allKinds()) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QList<ColumnMeta> numericColumns(const QueryResult &result)
{
    QList<ColumnMeta> numeric;
    const qsizetype sample = std::min(result.rows.size(), kNumericSampleRows);
    for (const ColumnMeta &column : result.columns) {
        bool any = false;
        bool all = true;
        // A NULL counts neither way, and the first non-number ends the scan. NULL, 3, 4.5 makes a
        // numeric column and 3, abc does not; a column with only NULLs in the sample leaves any
        // false and is not offered.
        for (qsizetype row = 0; row < sample && all; ++row) {
            const auto bytes = result.rows.utf8(row, column.index);
            if (!bytes)
                continue;
            any = true;
            all = parseCNumber(*bytes).has_value();
        }
        if (any && all)
            numeric.append(column);
    }
    return numeric;
}

Choices initialChoices(const QueryResult &result, Choices current)
{
    const QList<ColumnMeta> numeric = numericColumns(result);
    for (const ColumnMeta &column : result.columns) {
        if (!numeric.contains(column)) {
            current.xColumn = column.index;
            break;
        }
    }
    // Runs after X is settled so that the pick can skip it. With id, name and price, where only
    // name is text, X becomes name and Y id. If all columns are numeric, X stays as passed in and
    // Y is the first other one.
    for (const ColumnMeta &column : numeric) {
        if (column.index != current.xColumn) {
            current.yColumns = {column.index};
            break;
        }
    }
    return current;
}

namespace {

// The Y columns, in column order.
QList<ColumnMeta> yColumnsOf(const QueryResult &result, const Choices &choices)
{
    QList<ColumnMeta> yColumns;
    // Walks the result's columns instead of the chosen set, since a QSet has no fixed order.
    for (const ColumnMeta &column : result.columns) {
        if (choices.yColumns.contains(column.index))
            yColumns.append(column);
    }
    return yColumns;
}

QString xLabel(const QueryResult &result, qsizetype row, const Choices &choices)
{
    return result.rows.value(row, choices.xColumn).value_or(QStringLiteral("NULL"));
}

bool isPlottable(double value)
{
    // The bound leaves headroom for sums: 2,000 values of 1e300 add up to 2e303, far under the
    // double limit of about 1.8e308.
    return std::isfinite(value) && std::abs(value) <= kLargestPlotted;
}

} // namespace

QStringList categories(const QList<Point> &points)
{
    QStringList labels;
    QSet<QString> seen;
    for (const Point &point : points) {
        if (!seen.contains(point.x)) {
            seen.insert(point.x);
            labels.append(point.x);
        }
    }
    return labels;
}

Drawn drawn(const QueryResult &result, const Choices &choices, Kind kind)
{
    Drawn drawn;
    const auto count = [&](LeftOut reason, qsizetype rows) {
        const auto counted = std::find_if(drawn.rowsLeftOut.begin(), drawn.rowsLeftOut.end(),
                                          [&](const auto &entry) { return entry.first == reason; });
        if (counted == drawn.rowsLeftOut.end())
            drawn.rowsLeftOut.append({reason, rows});
        else
            counted->second += rows;
    };
    const QList<ColumnMeta> yColumns = yColumnsOf(result, choices);
    const qsizetype rows = std::min(result.rows.size(), kPlottedRows);
    for (qsizetype row = 0; row < rows; ++row) {
        const QString x = xLabel(result, row, choices);
        // Keeps the row's first reason only. A row with 5 and NULL still gives a point for the 5,
        // and is counted once, under noValue.
        std::optional<LeftOut> reason;
        for (const ColumnMeta &column : yColumns) {
            const auto bytes = result.rows.utf8(row, column.index);
            const std::optional<double> y = bytes ? parseCNumber(*bytes) : std::nullopt;
            std::optional<LeftOut> leftOut;
            if (!bytes)
                leftOut = LeftOut::noValue;
            else if (!y)
                leftOut = LeftOut::notANumber;
            else if (!isPlottable(*y))
                leftOut = LeftOut::unplottable;
            else if (kind == Kind::pie && *y <= 0)
                leftOut = LeftOut::notPositive;
            if (!leftOut) {
                drawn.shown.append(Point{row, x, *y, column.name});
                continue;
            }
            // Noted even if the row counts under an earlier reason, so whenever unplottable is
            // tallied this list has a value for because to name.
            if (*leftOut == LeftOut::unplottable && !drawn.valuesLeftOut.contains(realText(*y)))
                drawn.valuesLeftOut.append(realText(*y));
            if (!reason)
                reason = leftOut;
        }
        if (reason)
            count(*reason, 1);
    }
    // Of 2,500 rows, the last 500 are counted here unread.
    if (result.rows.size() > rows)
        count(LeftOut::pastLimit, result.rows.size() - rows);
    return drawn;
}

namespace {

// Why rows were left out, after "N rows left out: " or after their count.
QString because(LeftOut reason, qsizetype rows, const QStringList &values)
{
    switch (reason) {
    case LeftOut::noValue:
        return rows == 1 ? QStringLiteral("its value is NULL") : QStringLiteral("their values are NULL");
    case LeftOut::notANumber:
        return rows == 1 ? QStringLiteral("its value is not a number") : QStringLiteral("their values are not numbers");
    case LeftOut::unplottable: {
        // takeLast needs at least one value, which drawn provides with this reason. Values a, b
        // and c read "a, b or c".
        QStringList named = values;
        const QString last = named.takeLast();
        return QStringLiteral("a chart cannot plot ")
            + (named.isEmpty() ? last : named.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
    }
    case LeftOut::notPositive: return QStringLiteral("a pie shows only positive values");
    case LeftOut::pastLimit:
        return QStringLiteral("a chart plots the first %1 rows").arg(QLocale().toString(kPlottedRows));
    }
    return {};
}

} // namespace

std::optional<QString> leftOutNote(const Drawn &drawn)
{
    qsizetype total = 0;
    for (const auto &[reason, rows] : drawn.rowsLeftOut)
        total += rows;
    if (total == 0)
        return std::nullopt;
    const QString counted = QStringLiteral("%1 %2 left out: ")
                                .arg(QLocale().toString(total), total == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    // A single reason follows the total directly, as in "3 rows left out: their values are NULL.";
    // several each get their own count, and these add up to the total.
    if (drawn.rowsLeftOut.size() == 1) {
        const auto &[reason, rows] = drawn.rowsLeftOut.first();
        return counted + because(reason, rows, drawn.valuesLeftOut) + u'.';
    }
    QStringList parts;
    for (const auto &[reason, rows] : drawn.rowsLeftOut)
        parts.append(QLocale().toString(rows) + QStringLiteral(" because ") + because(reason, rows, drawn.valuesLeftOut));
    return counted + parts.join(QStringLiteral(", ")) + u'.';
}

} // namespace marlox::ResultChart
