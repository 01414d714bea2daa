#pragma once

#include <QHashFunctions>

#include <optional>

namespace marlox {

// An optional field adds a presence marker and then its value, so that an absent
// value and a present default value hash apart.
template <typename T>
size_t qHashOptional(const std::optional<T> &value, size_t seed = 0)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace marlox
