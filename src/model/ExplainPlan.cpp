/*
 * Computes the time plan nodes spend on their own and finds the largest such time by walking the
 * tree recursively.
 */
#include "model/ExplainPlan.h"

#include <algorithm>
#include <cmath>

namespace marlox {

std::optional<double> PlanNode::selfTimeMs() const
{
    if (!actualTimeMs)
        return std::nullopt;
    double childTime = 0;
    for (const PlanNode &child : children) {
        if (child.actualTimeMs)
            childTime += *child.actualTimeMs;
    }
    const double self = *actualTimeMs - childTime;
    // A node of 5 ms with children of 3 and 4 ms gives 0, not -2.
    return std::isnan(self) || self < 0 ? 0 : self;
}

namespace {

double maxSelfTimeIn(const PlanNode &node)
{
    // An untimed node counts as 0, but its children are still searched.
    double best = node.selfTimeMs().value_or(0);
    for (const PlanNode &child : node.children)
        best = std::max(best, maxSelfTimeIn(child));
    return best;
}

} // namespace

double ExplainPlan::maxSelfTime() const
{
    return root ? maxSelfTimeIn(*root) : 0;
}

} // namespace marlox
