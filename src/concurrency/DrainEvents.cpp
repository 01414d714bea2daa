#include "concurrency/DrainEvents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace marlox {

bool drainEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Work on other threads sends no event when it ends; polling is what notices it.
        QThread::msleep(10);
    }
    return true;
}

} // namespace marlox
