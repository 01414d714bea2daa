#pragma once

#include <functional>

namespace marlox {

// Runs `job` at once on a shared worker thread, in parallel with everything else. For
// short one-off work that must not wait behind a serial queue, such as asking a server
// to cancel the statement a driver's queue is blocked in. Ordered work belongs on a
// SerialQueue.
void runDetached(std::function<void()> job);

} // namespace marlox
