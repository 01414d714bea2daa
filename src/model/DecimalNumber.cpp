/*
 * Tells whether a column would change a number that is given to it as text. keptNumbers turns a
 * column type into the rule the column stores by, and roundedNumber tests a value, or an array
 * value's elements in turn, against that rule. Both tests rest on DecimalNumber::read, which holds
 * a number as digits and a power of ten, so that a lost digit shows as a difference. A type or
 * text that cannot be judged gives nothing, just as an unchanged value does.
 */
#include "model/DecimalNumber.h"

#include "model/NumberText.h"
#include "model/PostgresArrayText.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace marlox {

// "0.0120e3" collects the digits 00120 with exponent -4, the written exponent makes it -1, and
// stripping the zeros leaves 12 with exponent 0.
std::optional<DecimalNumber> DecimalNumber::read(QStringView text)
{
    DecimalNumber number;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number.negative = text[i++] == u'-';
    bool point = false;
    bool anyDigit = false;
    for (; i < text.size() && text[i] != u'e' && text[i] != u'E'; ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            number.digits += c;
            if (point)
                --number.exponent;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size()) {
        const std::optional<qint64> exponent = parseInteger(text.sliced(i + 1));
        // The int range keeps the sum with the count of fraction digits far from overflowing 64
        // bits.
        if (!exponent || *exponent > std::numeric_limits<int>::max() || *exponent < std::numeric_limits<int>::min())
            return std::nullopt;
        number.exponent += *exponent;
    }
    // Leading zeros go without touching the exponent, which belongs to the last digit; each
    // trailing zero removed below raises it by one.
    const qsizetype lead = std::find_if(number.digits.cbegin(), number.digits.cend(), [](QChar c) { return c != u'0'; })
        - number.digits.cbegin();
    number.digits.remove(0, lead);
    while (number.digits.endsWith(u'0')) {
        number.digits.chop(1);
        ++number.exponent;
    }
    // Zero drops its sign and exponent, so "-0.00" equals "0".
    if (number.digits.isEmpty())
        number = DecimalNumber();
    return number;
}

bool doubleHolds(QStringView text)
{
    const std::optional<DecimalNumber> number = DecimalNumber::read(text);
    // "0.1" comes back from its double as 0.1 and holds; "9007199254740993" comes back as
    // 9007199254740992 and does not.
    const std::optional<double> value = parseDouble(text);
    return number && value && DecimalNumber::read(shortestText(*value)) == number;
}

std::optional<KeptNumbers> keptNumbers(SQLDialect dialect, const QString &columnType)
{
    // Group 1 is the name, 2 the precision, 3 the scale, 6 the array brackets: "numeric(10,2)[]"
    // gives numeric, 10, 2 and [].
    static const QRegularExpression kDeclared(QStringLiteral(
        R"(^(numeric|decimal|dec|fixed|double|float|real)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?(\s+(unsigned|signed|zerofill))*((?:\[\d*\])*)$)"));
    const QString type = columnType.trimmed().toLower();
    const QRegularExpressionMatch match = kDeclared.match(type);
    if (!match.hasMatch())
        return std::nullopt;
    const QString base = match.captured(1);
    const bool exact = base != QLatin1String("double") && base != QLatin1String("float") && base != QLatin1String("real");
    const bool array = !match.captured(6).isEmpty();
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        // Without a precision PostgreSQL keeps every digit.
        if (!exact || !match.hasCaptured(2))
            return std::nullopt;
        return KeptNumbers{KeptNumbers::Kind::scale, match.hasCaptured(3) ? match.captured(3).toInt() : 0, array};
    case SQLDialect::mysql:
        // The catalog always names a decimal's precision; a double or float keeps every
        // digit of its own unless it names a scale, to which the server rounds silently.
        if (array || !match.hasCaptured(2) || (!exact && !match.hasCaptured(3)))
            return std::nullopt;
        return KeptNumbers{KeptNumbers::Kind::scale, match.hasCaptured(3) ? match.captured(3).toInt() : 0};
    case SQLDialect::sqlite:
        // The declared precision means nothing there: the column has NUMERIC affinity.
        if (exact && !array)
            return KeptNumbers{KeptNumbers::Kind::integerOrDouble, 0};
        return std::nullopt;
    case SQLDialect::mongo: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

bool roundsOne(QStringView value, KeptNumbers kept)
{
    const QStringView text = value.trimmed();
    const std::optional<DecimalNumber> number = DecimalNumber::read(text);
    if (!number)
        return false;
    switch (kept.kind) {
    // At scale 1, "1.25" has exponent -2 and is rounded, while "1.50" has -1 and is kept. At scale
    // -2, "150" has exponent 1, below 2, and is rounded.
    case KeptNumbers::Kind::scale:
        // The last digit stands for 10^exponent; the column keeps none below 10^-scale.
        return !number->digits.isEmpty() && number->exponent < -qint64(kept.scale);
    case KeptNumbers::Kind::integerOrDouble:
        // An integer literal within 64 bits stays an integer; any other number becomes a
        // double.
        if (!text.contains(u'.') && !text.contains(u'e', Qt::CaseInsensitive) && parseInteger(text))
            return false;
        return !doubleHolds(text);
    }
    return false;
}

} // namespace

std::optional<QString> roundedNumber(QStringView value, KeptNumbers kept)
{
    if (!kept.eachElement)
        return roundsOne(value, kept) ? std::optional(value.trimmed().toString()) : std::nullopt;
    // An array text that cannot be split is not judged, like a text that is no number.
    const std::optional<QList<QString>> elements = postgresArrayElements(value);
    if (!elements)
        return std::nullopt;
    for (const QString &element : *elements) {
        if (roundsOne(element, kept))
            return element.trimmed();
    }
    return std::nullopt;
}

} // namespace marlox
