#pragma once

#include "drivers/sqlite/SQLiteDB.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace marlox::store {

// How the local store writes values: every parameter is text or NULL and the columns'
// declared types turn numbers back into numbers.

// Seconds since 1970 with the clock's millisecond precision, and back. A value that is
// not a finite number reads as the start of 1970.
double epochSeconds(const QDateTime &moment);
QDateTime momentFromEpochSeconds(double seconds);

Cell momentCell(const QDateTime &moment);
Cell integerCell(qint64 value);
Cell uuidCell(const QUuid &id);
Cell optionalUuidCell(const std::optional<QUuid> &id);

// Reading cells back; unreadable cells give nothing.
std::optional<qint64> integerFromCell(const Cell &cell);
std::optional<QDateTime> momentFromCell(const Cell &cell);
std::optional<QUuid> uuidFromCell(const Cell &cell);

} // namespace marlox::store
