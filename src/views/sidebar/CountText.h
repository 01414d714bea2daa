#pragma once

#include <QString>

namespace marlox {

// "1.2K", "12K", "3M": two significant digits below 100 of a unit, whole units above.
QString compactCount(qint64 value);
// The count with the locale's digit grouping: "12,345".
QString groupedCount(qint64 value);

} // namespace marlox
