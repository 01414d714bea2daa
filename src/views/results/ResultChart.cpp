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
    for (const ColumnMeta &column : numeric) {
        if (column.index != current.xColumn) {
            current.yColumns = {column.index};
            break;
        }
    }
    return current;
}

QList<Point> points(const QueryResult &result, const Choices &choices)
{
    QList<ColumnMeta> yColumns;
    for (const ColumnMeta &column : result.columns) {
        if (choices.yColumns.contains(column.index))
            yColumns.append(column);
    }
    QList<Point> plotted;
    const qsizetype rows = std::min(result.rows.size(), kPlottedRows);
    for (qsizetype row = 0; row < rows; ++row) {
        const QString x = result.rows.value(row, choices.xColumn).value_or(QStringLiteral("NULL"));
        for (const ColumnMeta &column : yColumns) {
            const auto bytes = result.rows.utf8(row, column.index);
            if (!bytes)
                continue;
            if (const auto y = parseCNumber(*bytes))
                plotted.append(Point{row, x, *y, column.name});
        }
    }
    return plotted;
}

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

Plottable plottable(const QList<Point> &points)
{
    Plottable result;
    QSet<qint64> leftOut;
    for (const Point &point : points) {
        if (std::isfinite(point.y) && std::abs(point.y) <= kLargestPlotted) {
            result.shown.append(point);
            continue;
        }
        leftOut.insert(point.index);
        const QString value = realText(point.y);
        if (!result.valuesLeftOut.contains(value))
            result.valuesLeftOut.append(value);
    }
    result.rowsLeftOut = leftOut.size();
    return result;
}

std::optional<QString> leftOutNote(const Plottable &plottable)
{
    if (plottable.rowsLeftOut == 0)
        return std::nullopt;
    QStringList values = plottable.valuesLeftOut;
    const QString last = values.takeLast();
    const QString named = values.isEmpty() ? last : values.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    return QStringLiteral("%1 %2 left out: a chart cannot plot %3.")
        .arg(QLocale().toString(plottable.rowsLeftOut), plottable.rowsLeftOut == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
             named);
}

PieShares pieShares(const QList<Point> &points)
{
    PieShares shares;
    QSet<qint64> leftOut;
    for (const Point &point : points) {
        if (point.y > 0 && std::isfinite(point.y))
            shares.shown.append(point);
        else
            leftOut.insert(point.index);
    }
    shares.rowsLeftOut = leftOut.size();
    return shares;
}

std::optional<QString> leftOutNote(const PieShares &shares)
{
    if (shares.rowsLeftOut == 0)
        return std::nullopt;
    return QStringLiteral("%1 %2 left out: a pie shows only positive values.")
        .arg(QLocale().toString(shares.rowsLeftOut), shares.rowsLeftOut == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
}

} // namespace marlox::ResultChart
