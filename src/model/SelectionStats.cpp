/*
 * Gathers the figures of a selection in one pass and writes them as one line, which summary()
 * builds from the stored fields alone.
 */
#include "model/SelectionStats.h"

#include "model/NumberText.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace marlox {

namespace {

// Whole numbers below 10^15 in full, anything else with four significant digits.
QString figure(double value)
{
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return fixedText(value, 0);
    return significantText(value, 4);
}

} // namespace

SelectionStats SelectionStats::compute(const QList<std::optional<QString>> &values)
{
    SelectionStats stats;
    stats.count = values.size();
    QSet<QString> texts;
    qint64 present = 0;
    qint64 numeric = 0;
    double sum = 0;
    double low = 0;
    double high = 0;
    for (const std::optional<QString> &value : values) {
        if (!value) {
            ++stats.nulls;
            continue;
        }
        ++present;
        texts.insert(*value);
        QString digits = *value;
        // Commas go only from the copy that is parsed. The distinct count uses the text as given,
        // so "1,000" and "1000" are two texts.
        digits.remove(u',');
        const std::optional<double> number = parseDouble(digits);
        if (!number)
            continue;
        sum += *number;
        // The first number sets both bounds; starting from 0 would give 5 and 7 a minimum of 0.
        low = numeric == 0 ? *number : std::min(low, *number);
        high = numeric == 0 ? *number : std::max(high, *number);
        ++numeric;
    }
    stats.distinct = texts.size();
    // A single text that is no number leaves all four figures absent. The first test also keeps
    // the division from having a zero divisor.
    if (numeric > 0 && numeric == present) {
        stats.sum = sum;
        stats.avg = sum / double(numeric);
        stats.min = low;
        stats.max = high;
    }
    return stats;
}

QString SelectionStats::summary() const
{
    QStringList pieces{QString::number(count) + QStringLiteral(" selected")};
    // The distinct count is left out only when there are no NULLs and no text repeats. For "a",
    // "a" and NULL it is 1 against 2 values present.
    if (nulls > 0 || distinct != count - nulls)
        pieces.append(QString::number(distinct) + QStringLiteral(" distinct"));
    if (nulls > 0)
        pieces.append(QString::number(nulls) + QStringLiteral(" NULL"));
    if (sum && avg && min && max) {
        pieces.append(QStringLiteral("sum ") + figure(*sum));
        pieces.append(QStringLiteral("avg ") + figure(*avg));
        pieces.append(QStringLiteral("min ") + figure(*min));
        pieces.append(QStringLiteral("max ") + figure(*max));
    }
    return pieces.join(QStringLiteral(" \u00B7 "));
}

} // namespace marlox
