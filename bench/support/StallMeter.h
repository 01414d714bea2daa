#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace marlox::bench {

// The longest gap between turns of the event loop while it runs, seen by a 1 ms timer:
// how long the window stalled, as a user waiting on it would feel it.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_longestEnd = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        tick();
        return m_longest;
    }
    // A stall of the GUI thread that no timer could see: code run directly.
    void account(qint64 ms) { m_longest = std::max(m_longest, ms); }
    // When the longest stall since start() ended, in the monotonic clock's milliseconds
    // (CLOCK_MONOTONIC, as `perf record -k CLOCK_MONOTONIC` stamps its samples).
    qint64 longestEndedAt() const { return m_clock.msecsSinceReference() + m_longestEnd; }

    // The longest stall while `work` runs and the event loop then turns for `settleMs`.
    template <typename Work>
    qint64 measure(Work work, int settleMs = 300)
    {
        start();
        work();
        tick();
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < settleMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return stop();
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestEnd = now;
        }
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
};

} // namespace marlox::bench
