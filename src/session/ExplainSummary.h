#pragma once

#include "model/ConnectionEnums.h"

#include <QString>

#include <optional>

namespace marlox {

// The line a query tab shows after Explain: what ran ("EXPLAIN ANALYZE" only when the
// engine really ran the statement to measure it), and the execution time it reported.
// `serverInfo` is the connection's one-line server description, which tells MariaDB from
// MySQL.
QString explainSummary(DatabaseKind kind, const QString &serverInfo, bool analyze,
                       std::optional<double> executionMs);

} // namespace marlox
