#pragma once

#include <QString>

namespace marlox {

// A count with its noun as messages write it: "1 row", "12,345 rows", the number grouped
// as the user's locale groups digits.
QString counted(qint64 count, const QString &singular, const QString &plural);

} // namespace marlox
