#pragma once

#include <chrono>
#include <functional>

namespace marlox {

// Turns the event loop from outside exec() until `done` holds or `limit` has passed; true
// when `done` held. For the moment after the loop has ended, when background work (a
// connection closing, its ssh being reaped, a coroutine handing back its outcome) still
// needs events to finish. Objects deleted later are deleted on the way, as exec() would.
bool drainEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

} // namespace marlox
