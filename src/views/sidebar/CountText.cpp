/*
 * Formats counts for display in the default locale, either shortened with a unit letter or written
 * out in full.
 */
#include "views/sidebar/CountText.h"

#include <QLocale>

#include <cmath>

namespace marlox {

QString compactCount(qint64 value)
{
    static const char *const suffixes[] = {"", "K", "M", "B", "T"};
    const bool negative = value < 0;
    // Converted to double before the sign is dropped, as the lowest qint64 has no positive
    // counterpart.
    double magnitude = std::abs(double(value));
    int unit = 0;
    while (magnitude >= 1000 && unit < 4) {
        magnitude /= 1000;
        ++unit;
    }
    if (unit == 0)
        return QLocale().toString(value);
    // Two significant digits below 100 (1.2K, 12K), whole units above (123K).
    double rounded = magnitude < 10 ? std::round(magnitude * 10) / 10 : std::round(magnitude);
    // Rounding can reach the next unit: 999,950 becomes 999.95, rounds to 1000 and is shown as 1M.
    if (rounded >= 1000 && unit < 4) {
        rounded = 1;
        ++unit;
    }
    const int decimals = rounded < 10 && rounded != std::floor(rounded) ? 1 : 0;
    return (negative ? QStringLiteral("-") : QString()) + QLocale().toString(rounded, 'f', decimals)
        + QString::fromLatin1(suffixes[unit]);
}

QString groupedCount(qint64 value)
{
    return QLocale().toString(value);
}

} // namespace marlox
