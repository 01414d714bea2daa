#include "model/OffsetTimes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace marlox::OffsetTimes {

namespace {

// A date and time, or a time of day, and what follows it: its zone, if any.
struct TimeText {
    QString date; // empty for a time of day
    QString time; // hours and minutes, and seconds when given
    QString fraction; // "." and its digits, or empty
    QString zone; // without the space before it
};

std::optional<TimeText> timeText(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(?:(\d{4}-\d{2}-\d{2})[Tt ])?(\d{1,2}:\d{2}(?::\d{2})?)(\.\d+)?\s*(\S.*?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return TimeText{match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
}

// The offset of a zone written as one, in seconds east of UTC: "Z", "UTC", "+01",
// "-0530", "+01:00:00". Nothing for a named zone.
std::optional<int> offsetSeconds(const QString &zone)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:([Zz]|UTC|GMT)|([+-])(\d{2})(?::?(\d{2}))?(?::?(\d{2}))?)$)"));
    const QRegularExpressionMatch match = pattern.match(zone);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.hasCaptured(1))
        return 0;
    const int seconds = match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60 + match.captured(5).toInt();
    return match.captured(2) == QLatin1String("-") ? -seconds : seconds;
}

bool isEra(const QString &zone)
{
    return zone.compare(QLatin1String("AD"), Qt::CaseInsensitive) == 0
        || zone.compare(QLatin1String("BC"), Qt::CaseInsensitive) == 0;
}

} // namespace

ColumnZone columnZone(SQLDialect dialect, const QString &columnType, bool sessionInUTC)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\w+)(?:\s*\(\d+\))?( with(?:out)? time zone)?$)"));
    const QRegularExpressionMatch match = pattern.match(columnType.trimmed().toLower());
    if (!match.hasMatch())
        return ColumnZone::kept;
    const QString base = match.captured(1);
    const bool withZone = match.captured(2) == QLatin1String(" with time zone");
    switch (dialect.kind()) {
    case SQLDialect::postgres:
        if (base == QLatin1String("timestamp") && !withZone)
            return ColumnZone::toUTC;
        if (base == QLatin1String("time") && !withZone)
            return ColumnZone::refused;
        return ColumnZone::kept;
    case SQLDialect::mysql:
        if (base == QLatin1String("datetime"))
            return ColumnZone::toUTC;
        if (base == QLatin1String("timestamp"))
            return sessionInUTC ? ColumnZone::toUTC : ColumnZone::refused;
        if (base == QLatin1String("time"))
            return ColumnZone::refused;
        return ColumnZone::kept;
    case SQLDialect::sqlite:
    case SQLDialect::mongo: return ColumnZone::kept;
    }
    return ColumnZone::kept;
}

bool isUTCZone(const QString &sessionZone, const QString &systemZone)
{
    const auto utc = [](const QString &zone) {
        static const QRegularExpression pattern(
            QStringLiteral(R"(^(?:[+-]0?0:00|(?:Etc/)?(?:UTC|UCT|GMT|Universal|Zulu)|Coordinated Universal Time)$)"));
        return pattern.match(zone.trimmed()).hasMatch();
    };
    if (sessionZone.trimmed().compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) == 0)
        return utc(systemZone);
    return utc(sessionZone);
}

std::optional<QString> forColumn(const QString &value, ColumnZone zone)
{
    if (zone == ColumnZone::kept)
        return value;
    const std::optional<TimeText> text = timeText(value);
    if (!text || text->zone.isEmpty() || isEra(text->zone))
        return value;
    const std::optional<int> offset = offsetSeconds(text->zone);
    if (zone == ColumnZone::refused || !offset || text->date.isEmpty())
        return std::nullopt;
    const bool withSeconds = text->time.count(u':') == 2;
    QDateTime moment = QDateTime::fromString(text->date + u'T' + text->time + (withSeconds ? QString() : QStringLiteral(":00")),
                                             QStringLiteral("yyyy-MM-ddTH:mm:ss"));
    if (!moment.isValid())
        return value; // no such date: the server says so
    moment.setTimeZone(QTimeZone(*offset));
    const QDateTime utc = moment.toUTC();
    // The offset moves whole seconds: the fraction is carried over digit for digit.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + text->fraction;
}

} // namespace marlox::OffsetTimes
