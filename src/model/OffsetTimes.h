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
// ("2024-03-07 23:30:00.25+01:00", "…T…Z", "… -05:30") in UTC without one ("2024-03-07
// 22:30:00.25"), every digit of its fraction kept, so that a check of the digits the
// column keeps sees them all. A text without a zone, or not a time, stays as it is.
// Nothing when the column cannot take the value as the instant it names: a zone given by
// name, a time of day with an offset, any offset for a refusing column.
std::optional<QString> forColumn(const QString &value, ColumnZone zone);

} // namespace marlox::OffsetTimes
