/*
 * Turns a byte count into a short text by dividing by 1000 until the value, rounded to tenths,
 * fits its unit.
 */
#include "views/shared/ByteCount.h"

#include <QLocale>

#include <cmath>

namespace marlox {

QString byteCount(qint64 bytes)
{
    const QLocale locale;
    // Converted to double before taking the absolute value, because the lowest qint64 has no
    // positive counterpart.
    const double magnitude = std::abs(double(bytes));
    if (magnitude < 1000)
        return locale.toString(bytes) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char *const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    constexpr int lastUnit = 5;
    int unit = 0;
    double scaled = magnitude / 1000;
    // Rounded to tenths first, so that 999,960 bytes read "1 MB" rather than "1000 kB".
    while (std::round(scaled * 10) >= 10'000 && unit < lastUnit) {
        scaled /= 1000;
        ++unit;
    }
    // 1,540 bytes give 15 tenths and read "1.5 kB"; 2,000 give 20, a whole number, and read "2
    // kB".
    const double tenths = std::round(scaled * 10);
    const int decimals = std::fmod(tenths, 10) == 0 ? 0 : 1;
    return (bytes < 0 ? QStringLiteral("-") : QString()) + locale.toString(tenths / 10, 'f', decimals) + u' '
        + QString::fromLatin1(units[unit]);
}

} // namespace marlox
