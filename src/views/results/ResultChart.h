#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// What a result chart plots, apart from any drawing: the kinds, the numeric columns,
// the first choices and the points.
namespace ResultChart {

enum class Kind { bar, line, area, scatter, pie };
const QList<Kind> &allKinds();
// "Bar", "Line", "Area", "Scatter", "Pie"; nothing else reads back.
QString toString(Kind kind);
std::optional<Kind> kindFromString(QStringView text);

// One plotted value: the row's position, its X label, the value and its Y column's name.
struct Point {
    qint64 index = 0;
    QString x;
    double y = 0;
    QString series;

    QString id() const { return series + u'-' + QString::number(index); }
    friend bool operator==(const Point &, const Point &) = default;
};

constexpr qsizetype kNumericSampleRows = 50;
constexpr qsizetype kPlottedRows = 2000;

// Columns whose sampled non-NULL values (first 50 rows) are all numbers, with at least one.
QList<ColumnMeta> numericColumns(const QueryResult &result);

struct Choices {
    qint64 xColumn = 0;
    QSet<qint64> yColumns;
};
// The first text-like column as X, and the first numeric column other than X as Y.
Choices initialChoices(const QueryResult &result, Choices current = {});

// The points of the first 2,000 rows: per row, one per Y column (in column order) whose
// value is a number. A NULL X value is labelled "NULL".
QList<Point> points(const QueryResult &result, const Choices &choices);

// What a value axis can hold: infinities, NaN and values so near the double's limit that
// sums or a scale around them overflow are left out, and the rows they came from counted.
constexpr double kLargestPlotted = 1e300;
struct Plottable {
    QList<Point> shown;
    qsizetype rowsLeftOut = 0;
    QStringList valuesLeftOut; // distinct, in the order met
};
Plottable plottable(const QList<Point> &points);
// The line under a chart that names the rows it leaves out and their values; nothing when
// none are.
std::optional<QString> leftOutNote(const Plottable &plottable);

// Distinct X labels in the order they first appear.
QStringList categories(const QList<Point> &points);

// What a pie can draw: only positive values are shares of a whole, so the points of
// zero, negative or non-finite value are left out, and the rows they came from counted.
struct PieShares {
    QList<Point> shown;
    qsizetype rowsLeftOut = 0;
};
PieShares pieShares(const QList<Point> &points);
// The line under a pie that names how many rows it leaves out and why; nothing when
// none are.
std::optional<QString> leftOutNote(const PieShares &shares);

} // namespace ResultChart

} // namespace marlox
