#include "session/TabModel.h"

// Editing of a tab is built on its own. Until it lands, discarding empties the staged
// edits.

namespace marlox {

void TabModel::discard()
{
    setRestoringPending(true);
    setPending({});
    setRestoringPending(false);
    setPendingUndo({});
    setEditingCell(std::nullopt);
}

} // namespace marlox
