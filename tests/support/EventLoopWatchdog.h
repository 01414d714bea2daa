#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace marlox::test {

// A stall the tests accept: well below the waits of a second or more that tests arrange to
// make a blocking call show.
inline constexpr qint64 kMaxStallMs = 500;

// How long the calling thread has waited for a core so far: time it was ready to run while
// the machine ran other work. Zero where the kernel does not tell.
class RunQueueWait {
public:
    RunQueueWait() : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunQueueWait(const RunQueueWait &) = delete;
    RunQueueWait &operator=(const RunQueueWait &) = delete;

    qint64 nanoseconds() const
    {
        char text[128];
        const ssize_t size = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (size <= 0)
            return 0;
        text[size] = '\0';
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? qint64(waiting) : 0;
    }

private:
    int m_fd;
};

// Measures how long the GUI thread's event loop went without turning: a 5 ms timer notes
// the longest gap between two of its ticks while the watchdog lives. The time the thread
// spent waiting for a core is taken out of each gap, so a busy machine's scheduler does not
// count as the program's stall while work or a blocking call on the GUI thread still does.
// Drive the loop (runTask, processEvents) for it to see anything.
class EventLoopWatchdog : public QObject {
public:
    EventLoopWatchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_sinceTick.start();
        m_waitedAtTick = m_runQueue.nanoseconds();
        m_timer.start(5);
    }

    // The longest stretch, in milliseconds, in which the loop handled no timer. Turns the
    // loop once first, so that a stall in the last step before the call is counted too.
    qint64 longestStallMs()
    {
        QCoreApplication::processEvents();
        return m_longestGapNs / 1'000'000;
    }

private:
    void tick()
    {
        const qint64 waited = m_runQueue.nanoseconds();
        const qint64 gap = m_sinceTick.nsecsElapsed() - (waited - m_waitedAtTick);
        m_sinceTick.restart();
        m_waitedAtTick = waited;
        m_longestGapNs = std::max(m_longestGapNs, gap);
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    RunQueueWait m_runQueue;
    qint64 m_waitedAtTick = 0;
    qint64 m_longestGapNs = 0;
};

} // namespace marlox::test
