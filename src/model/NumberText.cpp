/*
 * Converts numbers to text and back without the process locale: std::to_chars and std::from_chars
 * ignore it, and strtod_l gets a fixed C locale for the wider C syntax. realText and floatText
 * share one path, where scientificLaidOut asks for the shortest scientific digits and laidOut
 * rearranges them into plain or exponent notation. floatText also reads its own result back with
 * parseDouble. The parsers accept a text only when the number fills it to the end.
 */
#include "model/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

namespace marlox {

QString fixedText(double value, int digits)
{
    // The largest doubles have 309 digits before the point, so about 89 decimals still fit beside
    // them; a longer result makes to_chars report an error, and QString::number takes over.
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
    // Without a format, to_chars picks the shorter of plain and exponent notation, so 100000
    // becomes "1e+05".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

namespace {

// Scientific digits from to_chars ("-1.25e+02") laid out as realText describes.
QString laidOut(std::string_view text)
{
    // The text must come from a finite value: "inf" and "nan" have no exponent to find.
    const size_t e = text.find('e');
    // The buffer is not terminated: the exponent is only what to_chars wrote.
    const char *exponentBegin = text.data() + e + 1;
    // from_chars reads a minus sign but stops at a plus.
    if (*exponentBegin == '+')
        ++exponentBegin;
    int exponent = 0;
    std::from_chars(exponentBegin, text.data() + text.size(), exponent);
    if (exponent < -4 || exponent >= 17)
        return QString::fromLatin1(text.data(), qsizetype(text.size()));

    // The significant digits without sign and point: "-1.25e+02" gives "125".
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.')
            digits += c;
    }
    std::string plain = negative ? "-" : "";
    // The exponent places the point among the digits: "1.25e-03" gives "0.00125", "1.5e+03" is
    // filled up with zeros to "1500", and "1.25e+01" is split into "12.5".
    if (exponent < 0) {
        plain += "0.";
        plain.append(size_t(-exponent - 1), '0');
        plain += digits;
    } else if (digits.size() <= size_t(exponent) + 1) {
        plain += digits;
        plain.append(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        plain += digits.substr(0, size_t(exponent) + 1) + '.' + digits.substr(size_t(exponent) + 1);
    }
    return QString::fromLatin1(plain.data(), qsizetype(plain.size()));
}

// The type decides how many digits are enough: 0.1f gives "0.1" as a float, but
// "0.10000000149011612" once widened to a double.
template <typename Real>
QString scientificLaidOut(Real value)
{
    char scientific[64];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    return laidOut(std::string_view(scientific, size_t(result.ptr - scientific)));
}

} // namespace

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    return scientificLaidOut(value);
}

QString floatText(float value)
{
    if (!std::isfinite(value))
        return realText(value);
    // The digits of the largest floats may name a number beyond them ("3.4028235e+38"),
    // which reads back as the same float but overflows where it is read as a double first.
    const QString shortest = scientificLaidOut(value);
    // The largest float is 3.4028234663852886e+38, so "3.4028235e+38" exceeds it and the longer
    // digits are written instead.
    if (std::fabs(*parseDouble(shortest)) > double(std::numeric_limits<float>::max()))
        return realText(double(value));
    return shortest;
}

std::optional<double> parseDouble(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // The test of the second character keeps "+-5" from being read as -5.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin; // from_chars refuses a leading plus that C accepts
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // A number out of range, such as "1e999", gives nothing here, while parseCNumber returns
    // infinity for it.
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
    // Created once, on the first call, and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // strtod needs a terminated buffer; cell texts that are numbers are short.
    char small[64];
    std::vector<char> large;
    char *buffer = small;
    // One byte is needed for the terminator, so texts of up to 63 bytes stay on the stack.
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
    // The temporary UTF-8 bytes live until the call returns, which is as long as the view needs
    // them.
    return parseCNumber(QByteArrayView(text.toUtf8()));
}

} // namespace marlox
