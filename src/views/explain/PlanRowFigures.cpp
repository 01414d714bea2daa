#include "views/explain/PlanRowFigures.h"

#include "model/CountedNoun.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace marlox {

namespace {

QString formatted(const char *format, double value)
{
    return QString::asprintf(format, value);
}

// Engines under-estimate small results all the time; only an estimate off by more than
// an order of magnitude (and by more than a handful of rows) is worth a colour.
bool misestimated(double planned, double actual)
{
    return std::abs(planned - actual) > std::max(10 * planned, 10.0);
}

// A plan's row figure with its noun: the engines' figures are whole rows read from
// doubles, shown cut to whole numbers.
QString countedRows(double value)
{
    return counted(PlanRowFigures::countText(value), std::trunc(value) == 1.0, QStringLiteral("row"),
                   QStringLiteral("rows"));
}

void appendLines(const PlanNode &node, int depth, QList<PlanLine> &lines)
{
    lines.append(PlanLine{&node, depth});
    for (const PlanNode &child : node.children)
        appendLines(child, depth + 1, lines);
}

} // namespace

QString PlanRowFigures::countText(double value)
{
    const QLocale locale;
    if (std::isnan(value))
        return QStringLiteral("?");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit a qint64.
    constexpr double kLimit = 9223372036854775808.0;
    if (whole >= -kLimit && whole < kLimit)
        return locale.toString(qint64(whole));
    return locale.toString(whole, 'f', 0);
}

PlanRowFigures PlanRowFigures::of(const PlanNode &node, double maxTime)
{
    PlanRowFigures figures;
    if (node.actualRows) {
        figures.rowsText = countedRows(*node.actualRows);
        figures.rowsStyle = RowsStyle::actual;
        if (node.planRows) {
            figures.rowsText += QStringLiteral(" (est. ") + countText(*node.planRows) + u')';
            if (misestimated(*node.planRows, *node.actualRows))
                figures.rowsStyle = RowsStyle::flagged;
        }
    } else if (node.planRows) {
        figures.rowsText = QStringLiteral("est. ") + countedRows(*node.planRows);
        figures.rowsStyle = RowsStyle::estimateOnly;
    }

    if (const std::optional<double> self = node.selfTimeMs()) {
        figures.timeText = formatted("%.2f ms", *self);
        figures.barWidth = std::max(*self * kFullBarWidth / std::max(maxTime, 0.0001), kMinBarWidth);
        // A NaN self time compares false everywhere and so stays at the narrowest bar.
        if (std::isnan(figures.barWidth))
            figures.barWidth = kMinBarWidth;
        figures.barIsHot = maxTime > 0 && *self > maxTime / 2;
    }

    if (node.totalCost)
        figures.costText = formatted("cost %.1f", *node.totalCost);
    return figures;
}

QList<PlanLine> flattenedPlan(const ExplainPlan &plan)
{
    QList<PlanLine> lines;
    if (plan.root)
        appendLines(*plan.root, 0, lines);
    return lines;
}

} // namespace marlox
