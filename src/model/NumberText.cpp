#include "model/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace marlox {

QString fixedText(double value, int digits)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return QString::number(value, 'f', digits);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString significantText(double value, int digits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString shortestText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<double> parseDouble(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin; // from_chars refuses a leading plus that C accepts
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    qint64 value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<double> parseCNumber(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return std::nullopt;
    switch (utf8.front()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        return std::nullopt;
    default:
        break;
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // strtod needs a terminated buffer; cell texts that are numbers are short.
    char small[64];
    std::vector<char> large;
    char *buffer = small;
    if (utf8.size() >= qsizetype(sizeof small)) {
        large.resize(size_t(utf8.size()) + 1);
        buffer = large.data();
    }
    std::memcpy(buffer, utf8.data(), size_t(utf8.size()));
    buffer[utf8.size()] = '\0';
    char *end = nullptr;
    const double value = strtod_l(buffer, &end, cLocale);
    if (end != buffer + utf8.size())
        return std::nullopt; // also a NUL inside the text
    return value;
}

std::optional<double> parseCNumber(QStringView text)
{
    return parseCNumber(QByteArrayView(text.toUtf8()));
}

} // namespace marlox
