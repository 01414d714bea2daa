#include "session/Session.h"

// Schema loading and the tab list are built on their own. Until they land, these entry
// points finish at once, so that connecting, running, disconnecting and quitting already
// call them where they belong.

namespace marlox {

QCoro::Task<void> Session::refreshSchema()
{
    co_return;
}

QCoro::Task<void> Session::refreshTablePages()
{
    co_return;
}

void Session::persistWorkspace() {}

bool Session::hasPendingTabEdits() const
{
    return false;
}

void Session::restoreWorkspace() {}

void Session::clearTableTabErrors() {}

void Session::resetTabsAfterDisconnect() {}

void Session::markTableTabsForReload() {}

} // namespace marlox
