#include "views/sidebar/CountText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace marlox {

namespace {

// The value in units of 1000^power, rounded for display, with trailing zeros dropped.
QString scaledText(double scaled, int decimals)
{
    return QLocale().toString(scaled, 'f', decimals).remove(QRegularExpression(QStringLiteral("[.,]0+$")));
}

} // namespace

QString compactCount(qint64 value)
{
    static const char *const suffixes[] = {"", "K", "M", "B", "T"};
    const bool negative = value < 0;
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
    if (rounded >= 1000 && unit < 4) {
        rounded = 1;
        ++unit;
    }
    const int decimals = rounded < 10 && rounded != std::floor(rounded) ? 1 : 0;
    return (negative ? QStringLiteral("-") : QString()) + scaledText(rounded, decimals)
        + QString::fromLatin1(suffixes[unit]);
}

QString groupedCount(qint64 value)
{
    return QLocale().toString(value);
}

QString byteCount(qint64 bytes)
{
    if (bytes < 1000)
        return QLocale().toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000;
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : 1;
    return scaledText(value, decimals) + u' ' + QString::fromLatin1(units[unit]);
}

} // namespace marlox
