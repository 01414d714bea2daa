#include "model/OffsetTimes.h"

#include <QRegularExpression>

#include <algorithm>

namespace marlox::OffsetTimes {

namespace {

struct CivilDate {
    qint64 year = 0;
    int month = 0;
    int day = 0;
};

// A date and time, or a time of day, as its text spells the fields, and what follows
// the time: its zone, if any.
struct TimeText {
    std::optional<CivilDate> date; // nothing for a time of day
    int hour = 0;
    int minute = 0;
    int second = 0;
    QString fraction; // "." and its digits, or empty
    QString rest; // trimmed
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back: plain
// arithmetic, so no zone of the machine's ever takes part.
qint64 daysFromCivil(CivilDate date)
{
    const qint64 year = date.year - (date.month <= 2 ? 1 : 0);
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return CivilDate{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isCalendarDate(CivilDate date)
{
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    const CivilDate next = date.month == 12 ? CivilDate{date.year + 1, 1, 1} : CivilDate{date.year, date.month + 1, 1};
    return date.day <= daysFromCivil(next) - daysFromCivil(CivilDate{date.year, date.month, 1});
}

// The extended form ("2024-03-07 23:30:00.25", "2024/3/7T23:30") and the basic one
// ("20240307T233000"). A fraction only follows seconds: PostgreSQL reads "23:30.5" as
// minutes and seconds, which this leaves unread.
std::optional<TimeText> timeText(const QString &value)
{
    static const QRegularExpression extended(QStringLiteral(
        R"(^\s*(?:(\d{4,6})[-/](\d{1,2})[-/](\d{1,2})(?:[Tt]|\s+))?(\d{1,2}):(\d{2})(?::(\d{2})(\.\d+)?)?(.*)$)"));
    static const QRegularExpression basic(
        QStringLiteral(R"(^\s*(\d{4})(\d{2})(\d{2})(?:[Tt]|\s+)(\d{2})(\d{2})(?:(\d{2})(\.\d+)?)?(.*)$)"));
    QRegularExpressionMatch match = extended.match(value);
    if (!match.hasMatch())
        match = basic.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    TimeText text;
    if (match.hasCaptured(1))
        text.date = CivilDate{match.captured(1).toLongLong(), match.captured(2).toInt(), match.captured(3).toInt()};
    text.hour = match.captured(4).toInt();
    text.minute = match.captured(5).toInt();
    text.second = match.captured(6).toInt();
    text.fraction = match.captured(7);
    text.rest = match.captured(8).trimmed();
    return text;
}

// The offset of a zone written as one, in seconds east of UTC: "Z", "UTC", "+01",
// "-0530", "+01:00:00", read as PostgreSQL reads them: hours, minutes and seconds apart
// by colons, or run together as hours and the last two digits as minutes (so "+12345" is
// 123 hours), under sixteen hours. Nothing for anything else.
std::optional<int> offsetSeconds(const QString &zone)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:(Z|UTC|GMT)|([+-])(\d{1,9})(?::(\d{1,9})(?::(\d{1,9}))?)?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(zone);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.hasCaptured(1))
        return 0;
    int hours = match.captured(3).toInt();
    int minutes = match.captured(4).toInt();
    const int seconds = match.captured(5).toInt();
    if (!match.hasCaptured(4) && match.capturedLength(3) > 2) {
        minutes = hours % 100;
        hours /= 100;
    }
    if (hours > 15 || minutes > 59 || seconds > 59)
        return std::nullopt;
    const int offset = hours * 3600 + minutes * 60 + seconds;
    return match.captured(2) == QLatin1String("-") ? -offset : offset;
}

// Whether text that follows a time holds something an engine reads as its zone: a sign
// and a digit, or a word other than a half of the day or an era.
bool namesAZone(const QString &rest)
{
    static const QRegularExpression signedNumber(QStringLiteral(R"([+-]\s*\d)"));
    static const QRegularExpression word(QStringLiteral(R"([A-Za-z]+)"));
    static const QRegularExpression notZone(QStringLiteral(R"(^(?:AM|PM|AD|BC)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (signedNumber.match(rest).hasMatch())
        return true;
    for (const QRegularExpressionMatch &match : word.globalMatch(rest)) {
        if (!notZone.match(match.captured()).hasMatch())
            return true;
    }
    return false;
}

// For a text in no form this reads: whether what follows its last time of day, or its
// leading date when it has no time, names a zone.
bool unreadTextNamesAZone(const QString &value)
{
    static const QRegularExpression time(QStringLiteral(R"(\d{1,2}:\d{2}(?::\d{2})?(?:[.,]\d*)?)"));
    static const QRegularExpression date(QStringLiteral(R"(^\s*(?:\d{4,}[-/.]\d{1,2}[-/.]\d{1,2}|\d{8}))"));
    qsizetype end = -1;
    for (const QRegularExpressionMatch &match : time.globalMatch(value))
        end = match.capturedEnd();
    if (end < 0) {
        const QRegularExpressionMatch match = date.match(value);
        if (!match.hasMatch())
            return false; // not a time: "infinity", "now"
        end = match.capturedEnd();
    }
    return namesAZone(value.sliced(end));
}

bool isZeroFraction(const QString &fraction)
{
    return std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'.' || c == u'0'; });
}

// The text's fields moved by the offset, in UTC; nothing for fields no calendar or clock
// has (the hour 24 only as its first instant, a second 60 only as the next minute's
// first, as PostgreSQL reads them) and for a year outside 1 to 9999.
std::optional<QString> inUTC(const TimeText &text, int offset)
{
    if (!isCalendarDate(*text.date) || text.hour > 24 || text.minute > 59 || text.second > 60)
        return std::nullopt;
    if (text.hour == 24 && (text.minute > 0 || text.second > 0 || !isZeroFraction(text.fraction)))
        return std::nullopt;
    if (text.second == 60 && !isZeroFraction(text.fraction))
        return std::nullopt;
    const qint64 seconds =
        daysFromCivil(*text.date) * 86400 + text.hour * 3600 + text.minute * 60 + text.second - offset;
    const qint64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const qint64 ofDay = seconds - days * 86400;
    const CivilDate date = civilFromDays(days);
    if (date.year < 1 || date.year > 9999)
        return std::nullopt;
    const QChar zero(u'0');
    // The offset moves whole seconds: the fraction is carried over digit for digit.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
               .arg(date.year, 4, 10, zero)
               .arg(date.month, 2, 10, zero)
               .arg(date.day, 2, 10, zero)
               .arg(ofDay / 3600, 2, 10, zero)
               .arg(ofDay / 60 % 60, 2, 10, zero)
               .arg(ofDay % 60, 2, 10, zero)
        + text.fraction;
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
    if (!text)
        return unreadTextNamesAZone(value) ? std::nullopt : std::optional<QString>(value);
    if (text->rest.isEmpty())
        return value;
    const std::optional<int> offset = offsetSeconds(text->rest);
    if (!offset)
        return namesAZone(text->rest) ? std::nullopt : std::optional<QString>(value);
    if (zone == ColumnZone::refused || !text->date)
        return std::nullopt;
    return inUTC(*text, *offset);
}

} // namespace marlox::OffsetTimes
