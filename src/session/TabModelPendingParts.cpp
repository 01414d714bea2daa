#include "session/TabModel.h"

// Paging and editing of a tab are built on their own. Until they land, these entry points
// keep the session's callers whole: a reload does nothing and discarding empties the
// staged edits.

namespace marlox {

QCoro::Task<void> TabModel::reload()
{
    co_return;
}

void TabModel::discard()
{
    setRestoringPending(true);
    setPending({});
    setRestoringPending(false);
    setPendingUndo({});
    setEditingCell(std::nullopt);
}

} // namespace marlox
