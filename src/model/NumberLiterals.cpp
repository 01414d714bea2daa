#include "model/NumberLiterals.h"

#include "model/DecimalNumber.h"
#include "model/NumberText.h"
#include "model/SQLiteAffinity.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace marlox {

namespace {

// The distances below are measured in extended precision; a long double as wide as a
// double could not tell them apart.
static_assert(std::numeric_limits<long double>::digits >= 64);

// SQLite's reading lands within 2^-11 of a step between doubles from the exact quotient;
// a text this much nearer to its double than halfway is read as that double by it and by
// every exact reader.
constexpr long double kClearlyNearest = 0.49L;

// Whether the decimal `text` lies clearly nearer to `value` than to the doubles beside it.
bool clearlyNearest(QStringView text, double value)
{
    const std::optional<DecimalNumber> number = DecimalNumber::read(text);
    if (!number)
        return false;
    if (number->digits.isEmpty())
        return value == 0;
    quint64 digits = 0;
    const QByteArray latin = number->digits.toLatin1();
    const auto read = std::from_chars(latin.constData(), latin.constData() + latin.size(), digits);
    if (read.ec != std::errc() || read.ptr != latin.constData() + latin.size())
        return false;
    const long double power = std::pow(10.0L, (long double)std::abs(number->exponent));
    const long double named = number->exponent >= 0 ? (long double)digits * power : (long double)digits / power;
    const double magnitude = std::fabs(value);
    const long double distance = named - (long double)magnitude;
    const double beside = std::nextafter(magnitude, distance > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    return std::fabs(distance) < kClearlyNearest * std::fabs((long double)beside - (long double)magnitude);
}

bool isSQLiteSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QStringView trimmedForSQLite(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSQLiteSpace(text[begin]))
        ++begin;
    while (end > begin && isSQLiteSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// An integer already written as SQLite writes it: a sign only when negative, no leading
// zero, within 64 bits. The usual cell of an integer column, passed on as it is.
bool isPlainInteger(QStringView text)
{
    const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = text.size() - sign;
    if (digits < 1 || digits > 18 || (digits > 1 && text[sign] == u'0'))
        return false;
    return std::all_of(text.begin() + sign, text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// SQLite scales a number whose last digit lies beyond 10^307 or below 10^-307 in two
// roundings of a double: such a number is written as its binary digits times or divided
// by powers of two, each step exact ("(4503599627370497.0 / 4611686018427387904 / …)").
bool beyondSQLitesScale(QStringView text)
{
    const std::optional<DecimalNumber> number = DecimalNumber::read(text);
    return !number || number->exponent > 307 || number->exponent < -307;
}

QString binaryLiteral(double value)
{
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    qint64 mantissa = qint64(std::ldexp(fraction, 53));
    exponent -= 53;
    while (mantissa != 0 && mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }
    QString text = u'(' + QString::number(mantissa) + QStringLiteral(".0");
    const QString step = exponent < 0 ? QStringLiteral(" / ") : QStringLiteral(" * ");
    for (int left = std::abs(exponent); left > 0; left -= std::min(left, 62))
        text += step + QString::number(qint64(1) << std::min(left, 62));
    return text + u')';
}

} // namespace

QString sqliteRealLiteral(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NULL"); // what SQLite stores for it
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-9e999") : QStringLiteral("9e999");
    QString text = realText(value);
    if (!clearlyNearest(text, value))
        text = significantText(value, 17);
    if (beyondSQLitesScale(text))
        return binaryLiteral(value);
    const bool marked = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'.' || c == u'e'; });
    return marked ? text : text + QStringLiteral(".0");
}

std::optional<QString> sqliteNumberLiteral(QStringView text, bool real)
{
    if (!real && isPlainInteger(text))
        return text.toString();
    const QStringView number = trimmedForSQLite(text);
    if (!DecimalNumber::read(number))
        return std::nullopt;
    const bool whole = !number.contains(u'.') && !number.contains(u'e', Qt::CaseInsensitive);
    if (whole && !real) {
        if (const std::optional<qint64> integer = parseInteger(number))
            return QString::number(*integer);
    }
    const std::optional<double> value = parseDouble(number);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return sqliteRealLiteral(*value);
}

bool sqliteTakesNumbers(QStringView declaredType)
{
    switch (sqliteAffinity(declaredType)) {
    case SQLiteAffinity::integer:
    case SQLiteAffinity::real:
    case SQLiteAffinity::numeric: return true;
    case SQLiteAffinity::text:
    case SQLiteAffinity::blob:
    case SQLiteAffinity::any: return false;
    }
    return false;
}

std::optional<int> mysqlBitWidth(QStringView columnType)
{
    static const QRegularExpression bit(QStringLiteral(R"(^bit(?:\s*\(\s*(\d+)\s*\))?$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = bit.match(columnType.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    return match.hasCaptured(1) ? match.captured(1).toInt() : 1;
}

std::optional<QString> bitLiteral(QStringView text, int width)
{
    const QByteArray digits = text.trimmed().toLatin1();
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    quint64 value = 0;
    const auto read = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (read.ec != std::errc() || (width < 64 && value >> width != 0))
        return std::nullopt;
    return QString::number(value);
}

std::optional<QString> bitStringLiteral(QStringView text, int width)
{
    const QStringView digits = text.trimmed();
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0' || c == u'1'; }))
        return std::nullopt;
    const qsizetype first = digits.indexOf(u'1');
    if (first < 0)
        return QStringLiteral("0");
    if (digits.size() - first > std::min(width, 64))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar digit : digits.sliced(first))
        value = value << 1 | (digit == u'1' ? 1 : 0);
    return QString::number(value);
}

std::optional<BitType> postgresBitType(QStringView columnType)
{
    static const QRegularExpression bit(QStringLiteral(R"(^(bit|bit\s+varying|varbit)(?:\s*\(\s*(\d+)\s*\))?$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = bit.match(columnType.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    const bool varying = match.captured(1).compare(QLatin1String("bit"), Qt::CaseInsensitive) != 0;
    // A plain "bit" is bit(1); a "bit varying" without a width holds any number of bits.
    const int width = match.hasCaptured(2) ? match.captured(2).toInt() : varying ? 0 : 1;
    return BitType{width, varying};
}

std::optional<QString> postgresBitDigits(QStringView text, BitType bits)
{
    const std::optional<QString> number = bitLiteral(text, 64);
    if (!number)
        return std::nullopt;
    const QString digits = QString::number(number->toULongLong(), 2);
    if (bits.width > 0 && digits.size() > bits.width)
        return std::nullopt;
    return bits.varying ? digits : digits.rightJustified(bits.width, u'0');
}

} // namespace marlox
