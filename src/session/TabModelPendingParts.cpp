#include "session/TabModel.h"

// Paging of a tab is built on its own. Until it lands, a reload does nothing.

namespace marlox {

QCoro::Task<void> TabModel::reload()
{
    co_return;
}

} // namespace marlox
