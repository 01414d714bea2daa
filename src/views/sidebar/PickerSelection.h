#pragma once

#include <QList>

#include <algorithm>
#include <optional>

namespace marlox {

// The quick pickers' rule for the highlighted entry after the list changes: a pick that
// is still listed stays, otherwise the first entry is picked, or none of an empty list.
template <typename Id, typename Item, typename IdOf>
std::optional<Id> keptOrFirst(const std::optional<Id> &picked, const QList<Item> &matches, IdOf idOf)
{
    if (picked && std::any_of(matches.cbegin(), matches.cend(), [&](const Item &item) { return idOf(item) == *picked; }))
        return picked;
    if (matches.isEmpty())
        return std::nullopt;
    return idOf(matches.first());
}

} // namespace marlox
