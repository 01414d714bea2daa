#pragma once

#include <functional>

namespace marlox {

// Runs `job` at once on a worker thread of its own pool (never the application's shared
// QThreadPool), in parallel with everything else. For one-off work that must not wait
// behind a serial queue and may block on the network, such as asking a server to cancel
// the statement a driver's queue is blocked in. Ordered work belongs on a SerialQueue.
void runDetached(std::function<void()> job);

} // namespace marlox
