#pragma once

#include "model/ExplainPlan.h"

#include <QList>
#include <QString>

namespace marlox {

// What one row of the plan tree shows on its right side, worked out from the node and the
// plan's slowest self time. Kept apart from the painting so that the thresholds can be
// read and checked on their own.
struct PlanRowFigures {
    enum class RowsStyle { none, actual, flagged, estimateOnly };

    // Bars are scaled so that the slowest node's bar is this wide.
    static constexpr double kFullBarWidth = 100;
    static constexpr double kMinBarWidth = 2;

    RowsStyle rowsStyle = RowsStyle::none;
    QString rowsText;             // empty when the node has no row counts
    QString timeText;             // empty without a self time
    double barWidth = 0;          // 0 without a self time
    bool barIsHot = false;        // more than half of the slowest self time
    QString costText;             // empty without a cost

    static PlanRowFigures of(const PlanNode &node, double maxTime);
    // A row count truncated toward zero with the user's digit grouping; counts that no
    // engine reports (not finite, beyond 64 bits) still read sensibly.
    static QString countText(double value);
};

// One line of the flattened tree: a node and how deep it sits below the root.
struct PlanLine {
    const PlanNode *node = nullptr;
    int depth = 0;
};

// The tree in depth-first pre-order; the nodes stay owned by `plan`.
QList<PlanLine> flattenedPlan(const ExplainPlan &plan);

} // namespace marlox
