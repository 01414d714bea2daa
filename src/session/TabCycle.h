#pragma once

#include <QList>
#include <QUuid>

#include <optional>

namespace marlox {

class TabModel;

// The tab `step` places after `active` in tab-bar order, wrapping around at either end
// (a negative step goes back); an `active` not in the list counts as the first tab.
// Nothing when no tab is open.
std::optional<QUuid> tabAfter(const QList<TabModel *> &tabs, const TabModel *active, int step);

} // namespace marlox
