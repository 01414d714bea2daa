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

// Why a row of the result has no point, or not all of its points, on a chart.
enum class LeftOut {
    noValue,     // a Y value is NULL
    notANumber,  // a Y value is text past the rows that made its column numeric
    unplottable, // infinities, NaN and values so near the double's limit that sums or a
                 // scale around them overflow
    notPositive, // zero or less, which a pie cannot show as a share
    pastLimit,   // a row past the first 2,000
};
constexpr double kLargestPlotted = 1e300;

// What a chart of `kind` draws of the result, and every row it leaves out, each once. The
// points come from the first 2,000 rows: per row, one per Y column (in column order) whose
// value the chart can show; a NULL X value is labelled "NULL". A row is left out under the
// reason of its first Y value left out, the rows past the first 2,000 as such.
struct Drawn {
    QList<Point> shown;
    QList<std::pair<LeftOut, qsizetype>> rowsLeftOut; // per reason, in the order first met
    QStringList valuesLeftOut; // the unplottable values, distinct, in the order met
};
Drawn drawn(const QueryResult &result, const Choices &choices, Kind kind);
// The line under a chart that counts the rows it leaves out and says why; nothing when it
// leaves out none.
std::optional<QString> leftOutNote(const Drawn &drawn);

// Distinct X labels in the order they first appear.
QStringList categories(const QList<Point> &points);

} // namespace ResultChart

} // namespace marlox
