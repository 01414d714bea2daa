#pragma once

#include "model/DatabaseError.h"
#include "model/QueryResult.h"

#include <optional>

namespace marlox {

// A text whose stored bytes are not UTF-8 can only be shown with U+FFFD in their place;
// written to a file or another database it would arrive changed. The error that refuses
// the first such cell of `columns`, naming its row (counted from 1, after `rowsBefore`
// rows of earlier pages) and its column; nothing when every cell is UTF-8.
std::optional<DatabaseError> invalidTextError(const QList<ColumnMeta> &columns, const ResultRows &rows,
                                              qint64 rowsBefore = 0);

} // namespace marlox
