#pragma once

#include <QObject>

#include <QCoroTask>

#include <chrono>

namespace marlox {

// Waits `duration` on the calling thread's event loop, or less: the wait ends at once,
// inside the owner's destruction, when `owner` goes first. A coroutine that pauses on
// behalf of an object then never stays suspended after it (a plain timer wait keeps the
// frame until its timer fires, and at shutdown that is never). The caller must check the
// owner through a QPointer after the wait, as it is null when the wait was cut short.
QCoro::Task<void> sleepWhileAlive(QObject *owner, std::chrono::milliseconds duration);

} // namespace marlox
