#pragma once

#include "model/SQLDialect.h"

#include <QString>

#include <optional>

namespace marlox::OffsetTimes {

// What a target column makes of a time whose text carries an offset from UTC.
enum class ColumnZone {
    kept, // a column with a zone, or one that keeps the text as given (text, SQLite)
    toUTC, // a date and time without a zone: the offset would be dropped, so it gets UTC
    refused, // no text without an offset names the instant there: such a value is refused
};

// `columnType` as the engine's catalog spells it: PostgreSQL's timestamp (without time
// zone) and MySQL's datetime take UTC; MySQL's timestamp too, when the session reads
// times in UTC (`sessionInUTC`), else it refuses them, and so do the times of day without
// a zone, which no date lets convert. Every other column keeps the value.
ColumnZone columnZone(SQLDialect dialect, const QString &columnType, bool sessionInUTC);

// Whether MySQL's session time zone, as @@session.time_zone and @@system_time_zone spell
// it, is UTC.
bool isUTCZone(const QString &sessionZone, const QString &systemZone);

// A time's text as a column of `zone` takes it: for toUTC, a date and time with an offset
// ("2024-03-07 23:30:00.25+01:00", "2024/3/7T23:30Z", "20240307T233000 -0530", offsets up
// to ±15:59:59 as PostgreSQL reads them, the hour 24 and a leap second as the next day's
// and minute's start) in UTC without one ("2024-03-07 22:30:00.25"), every digit of its
// fraction kept, so that a check of the digits the column keeps sees them all. Worked out
// from the text's own fields, whatever the machine's time zone. A text without a zone,
// or not a time, stays as it is.
// Nothing when the column cannot take the value as the instant it names: a zone given by
// name, a time of day with an offset, any offset for a refusing column, fields no clock
// has, a year outside 1 to 9999 in UTC, and any text this does not read that ends in
// what an engine would take for a zone ("23:30.5+01", "Thu Mar 07 23:30:00 2024 CET").
std::optional<QString> forColumn(const QString &value, ColumnZone zone);

} // namespace marlox::OffsetTimes
