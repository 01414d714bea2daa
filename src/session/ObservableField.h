#pragma once

namespace marlox {

// The store of an observable model field: keeps `value` and answers whether it differed
// from what was there, so that the setter notifies observers only then.
template <typename T>
bool assignIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace marlox
