#pragma once

#include <QString>

#include <optional>

namespace marlox {

// The read-only pretty view of a JSON object or array: two-space indentation, one member
// per line, " : " between a key and its value, keys sorted, "/" not escaped. Nothing for
// text that is not JSON or whose top level is a bare string, number, boolean or null.
std::optional<QString> prettyJSON(const QString &text);

} // namespace marlox
