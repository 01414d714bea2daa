#pragma once

#include "model/ConnectionEnums.h"
#include "model/InferredKind.h"

#include <QString>

#include <optional>

namespace marlox::TransferValues {

// The kind a source column's type name maps to; the created target column gets the
// target dialect's type for it.
InferredKind mappedKind(const QString &typeName);

// A source value as the target engine accepts it. Values travel as the source driver's
// text; MySQL's strict mode refuses PostgreSQL's 't'/'f' booleans and timestamps with an
// offset, so for a MySQL target booleans become 1 or 0 and such timestamps become UTC
// without the offset. Anything else, and every value for other targets, is unchanged.
std::optional<QString> converted(const std::optional<QString> &value, InferredKind kind, DatabaseKind target);

} // namespace marlox::TransferValues
