/*
 * Turns the event loop until a condition holds, a time has passed or a widget tree stops changing.
 * The two functions that can time out record a non-fatal test failure and return false, so a test
 * that must stop there has to check the result.
 */
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace marlox::test {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "timed out after " << timeoutMs << " ms";
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(2); // background work (a close on the pool) sends no event
    }
    return true;
}

void pumpEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
}

bool waitForSettledLayout(QWidget *root, int timeoutMs)
{
    const auto layout = [root] {
        // Widgets added or removed change the list too, so they count as movement.
        QList<std::pair<QRect, bool>> places{{root->geometry(), root->isVisible()}};
        for (const QWidget *widget : root->findChildren<QWidget *>())
            places.append({widget->geometry(), widget->isVisible()});
        return places;
    };
    constexpr int kQuietTurns = 3;
    QDeadlineTimer deadline(timeoutMs);
    auto last = layout();
    int quiet = 0;
    while (quiet < kQuietTurns) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the layout still changed after " << timeoutMs << " ms";
            return false;
        }
        QCoreApplication::sendPostedEvents();
        pumpEvents(20);
        auto now = layout();
        // One change starts the count again. Three equal turns of 20 ms each mean about 60 ms
        // without movement.
        quiet = now == last ? quiet + 1 : 0;
        last = std::move(now);
    }
    return true;
}

} // namespace marlox::test
