#pragma once

#include <QString>

namespace marlox {

// The value axis of a chart: ends and tick count on a round step (1, 2 or 5 times a power
// of ten), and a label format with the decimals that step needs, none for whole steps.
struct ValueScale {
    double low = 0;
    double high = 1;
    int tickCount = 2;
    QString labelFormat; // printf style, as the value axis takes it

    // The steps a chart of the results pane aims at where it has the height.
    static constexpr int kAimedSteps = 5;

    // The scale around the values from `low` to `high`, in about `steps` steps.
    // `wholeValues` (counts, sums of whole numbers) keeps the step at 1 or more;
    // `roomAbovePeak` puts the top one step above a peak that would otherwise touch it.
    static ValueScale around(double low, double high, bool wholeValues, bool roomAbovePeak, int steps = kAimedSteps);
    // The steps a plot `plotHeight` high holds with labels `labelHeight` high and room
    // between them: at most kAimedSteps, at least one.
    static int stepsFitting(double plotHeight, double labelHeight);
};

} // namespace marlox
