#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QChart;
class QCategoryAxis;
class QFontMetricsF;

namespace marlox {

// The names under a category chart's slots, one slot per name at 0, 1, 2 …
namespace CategoryAxisNames {

struct Label {
    QString text;
    double at; // the slot under which it stands
    friend bool operator==(const Label &, const Label &) = default;
};

struct Layout {
    int angle = 0; // names lie flat
    QList<Label> labels;
    friend bool operator==(const Layout &, const Layout &) = default;
};

// Every name whole where each fits its slot, at most 12 of them. Otherwise fewer names,
// each shortened in its middle to the room of the slots it stands for, so that its start
// and its end stay readable; `spread` times fewer again when the chart still cuts them.
Layout fit(const QStringList &names, double plotWidth, const QFontMetricsF &metrics, qsizetype spread = 1);

// Keeps the axis's names fitted to the chart as it is laid out and resized: a name the
// chart would still cut at its end is shortened further in its middle instead.
void follow(QChart &chart, QCategoryAxis &axis, const QStringList &names);

} // namespace CategoryAxisNames

} // namespace marlox
