#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace marlox::test {

// A stall the tests accept: well above what a loaded test machine's scheduler causes,
// well below the waits of a second or more that tests arrange to make a blocking call show.
inline constexpr qint64 kMaxStallMs = 500;

// Measures how long the GUI thread's event loop went without turning: a 5 ms timer
// notes the longest gap between two of its ticks while the watchdog lives. Drive the
// loop (runTask, processEvents) for it to see anything.
class EventLoopWatchdog : public QObject {
public:
    EventLoopWatchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
        });
        m_sinceTick.start();
        m_timer.start(5);
    }

    // The longest stretch, in milliseconds, in which the loop handled no timer. Turns the
    // loop once first, so that a stall in the last step before the call is counted too.
    qint64 longestStallMs()
    {
        QCoreApplication::processEvents();
        return m_longestGapMs;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
};

} // namespace marlox::test
