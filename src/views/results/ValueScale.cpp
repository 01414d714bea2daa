#include "views/results/ValueScale.h"

#include <algorithm>
#include <cmath>

namespace marlox {

namespace {

double roundStep(double span, int steps)
{
    const double raw = span / std::max(1, steps);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalized = raw / magnitude;
    const double factor = normalized <= 1 ? 1 : normalized <= 2 ? 2 : normalized <= 5 ? 5 : 10;
    return factor * magnitude;
}

int decimalsFor(double step)
{
    // Whole steps need none; a step of 0.05 needs two.
    return step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
}

} // namespace

ValueScale ValueScale::around(double low, double high, bool wholeValues, bool roomAbovePeak, int steps)
{
    if (!(high > low))
        high = low + 1;
    double step = roundStep(high - low, steps);
    if (wholeValues)
        step = std::max(step, 1.0);
    ValueScale scale;
    scale.low = std::floor(low / step) * step;
    scale.high = std::ceil(high / step) * step;
    if (roomAbovePeak && scale.high <= high)
        scale.high += step;
    scale.tickCount = int(std::lround((scale.high - scale.low) / step)) + 1;
    scale.labelFormat = QStringLiteral("%.%1f").arg(decimalsFor(step));
    return scale;
}

int ValueScale::stepsFitting(double plotHeight, double labelHeight)
{
    // A label and as much room again above it: tighter, the chart cuts them to "…".
    return std::clamp(int(plotHeight / (2 * std::max(1.0, labelHeight))), 1, kAimedSteps);
}

} // namespace marlox
