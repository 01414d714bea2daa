#pragma once

#include <QString>

namespace marlox {

// A count with its noun as messages write it: "1 row", "12,345 rows", the number grouped
// as the user's locale groups digits.
QString counted(qint64 count, const QString &singular, const QString &plural);

// The same for a count already written out, where the number may be no whole number of
// 64 bits (a plan's estimate, "∞", "?"): `one` says whether it reads as exactly one.
QString counted(const QString &written, bool one, const QString &singular, const QString &plural);

} // namespace marlox
