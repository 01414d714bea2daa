#include "session/TabModel.h"

// Editing of a tab is built on its own. Until it lands, discarding empties the staged
// edits and no page row has a key.

namespace marlox {

void TabModel::discard()
{
    setRestoringPending(true);
    setPending({});
    setRestoringPending(false);
    setPendingUndo({});
    setEditingCell(std::nullopt);
}

std::optional<RowKey> TabModel::rowKey(const ResultRow &) const
{
    return std::nullopt;
}

} // namespace marlox
