/*
 * Steps through the tabs with wraparound: of three, from index 0 with step -1, (-1 % 3 + 3) % 3
 * gives 2.
 */
#include "session/TabCycle.h"

#include "session/TabModel.h"

namespace marlox {

std::optional<QUuid> tabAfter(const QList<TabModel *> &tabs, const TabModel *active, int step)
{
    const qsizetype count = tabs.size();
    if (count == 0)
        return std::nullopt;
    const qsizetype at = std::max<qsizetype>(0, tabs.indexOf(active));
    return tabs.at(((at + step) % count + count) % count)->id();
}

} // namespace marlox
