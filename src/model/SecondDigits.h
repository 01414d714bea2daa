#pragma once

#include "model/SQLDialect.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// How many digits of a fraction of a second a column of `columnType` (as the engine's
// catalog spells it) keeps: PostgreSQL's timestamp and time types as declared, 6 unless
// given; MySQL's datetime, timestamp and time as declared, none unless given. Nothing
// for every other type, and for SQLite, which keeps a time's text as it is.
std::optional<int> keptSecondDigits(SQLDialect dialect, const QString &columnType);

// Whether the time in `value` ("2024-05-01 12:00:00.1234567", "12:00:00.5+02") has a
// non-zero digit of its fraction of a second beyond the first `kept`: the column would
// round it without a word.
bool losesSecondDigits(QStringView value, int kept);

} // namespace marlox
