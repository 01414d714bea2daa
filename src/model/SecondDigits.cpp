/*
 * Takes a column type apart with one pattern to find its second digits, and checks a time's text
 * against such a number.
 */
#include "model/SecondDigits.h"

#include <QRegularExpression>

#include <algorithm>

namespace marlox {

std::optional<int> keptSecondDigits(SQLDialect dialect, const QString &columnType)
{
    static const QRegularExpression kPrecision(QStringLiteral(R"(^(\w+)(?:\((\d)\))?( with(out)? time zone)?$)"));
    const QRegularExpressionMatch match = kPrecision.match(columnType.trimmed().toLower());
    if (!match.hasMatch())
        return std::nullopt;
    const QString base = match.captured(1);
    // A missing "(n)" must stay apart from "(0)", since only the missing one takes the engine's
    // default. "timestamp(3) without time zone" gives the base "timestamp" and 3.
    const std::optional<int> declared = match.hasCaptured(2) ? std::optional(match.captured(2).toInt()) : std::nullopt;
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        if (base == QStringLiteral("timestamp") || base == QStringLiteral("time"))
            return declared.value_or(6);
        return std::nullopt;
    case SQLDialect::mysql:
        if (base == QStringLiteral("datetime") || base == QStringLiteral("timestamp") || base == QStringLiteral("time"))
            return declared.value_or(0);
        return std::nullopt;
    case SQLDialect::sqlite:
    case SQLDialect::mongo: return std::nullopt;
    }
    return std::nullopt;
}

bool losesSecondDigits(QStringView value, int kept)
{
    static const QRegularExpression kFraction(QStringLiteral(R"(\d:\d\d\.(\d+))"));
    const QRegularExpressionMatch match = kFraction.match(value);
    if (!match.hasMatch())
        return false;
    const QStringView digits = match.capturedView(1);
    // The start is capped at the number of digits, so a short fraction leaves nothing to check.
    // With 6 kept, ".1234567" leaves "7" and loses something, while ".5000000" leaves "0" and does
    // not.
    return std::any_of(digits.begin() + std::min<qsizetype>(kept, digits.size()), digits.end(),
                       [](QChar digit) { return digit != u'0'; });
}

} // namespace marlox
