#pragma once

#include "model/QueryResult.h"
#include "model/SQLDialect.h"

#include <optional>

namespace marlox {

// Whether `whole`, a result read again with every binary value whole (BinaryValues), holds
// the rows `shown` holds as a run left them: the same columns, the same number of rows,
// the same text and NULLs, binary values where `shown` has them (BinaryCells::ofResult
// for `dialect`) with the same notation or, where `shown` keeps only "<BLOB n bytes>", a
// value of n bytes. The first row (from 0) where they differ, or nothing when every row
// is the same.
std::optional<qsizetype> firstChangedRow(const QueryResult &shown, const QueryResult &whole, SQLDialect dialect);

} // namespace marlox
