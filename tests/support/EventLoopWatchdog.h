#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

namespace marlox::test {

// A stall the tests accept: well below the waits of a second or more that tests arrange to
// make a blocking call show.
inline constexpr qint64 kMaxStallMs = 500;

// Sanitized builds run the program's own code several times slower: a limit measured
// for the drawing a step leaves on the GUI thread scales with it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kSanitizerSlowdown = 3;
#else
inline constexpr qint64 kSanitizerSlowdown = 1;
#endif

// What the kernel's scheduler counts for the threads of this process: for the calling
// thread, the time it ran and the time it waited for a core; for each other thread, the
// time it waited for a core. Zero where the kernel does not tell.
class SchedulerTimes {
public:
    SchedulerTimes();
    ~SchedulerTimes();
    SchedulerTimes(const SchedulerTimes &) = delete;
    SchedulerTimes &operator=(const SchedulerTimes &) = delete;

    struct Own {
        qint64 runningNs = 0;
        qint64 waitingNs = 0;
    };
    Own own() const;
    // Each other thread's waiting so far, by thread id. Opens the threads that started
    // since the last call and forgets those that ended.
    QHash<int, qint64> othersWaiting();

private:
    int m_ownFd;
    int m_ownId;
    QHash<int, int> m_otherFds;
};

// Measures how long the GUI thread's event loop went without turning: a 5 ms timer notes
// the longest gap between two of its ticks while the watchdog lives. What a busy machine's
// scheduler adds is taken out of each gap, so that it does not count as the program's
// stall: the time the GUI thread waited for a core, and, for the time it slept (waiting
// on another thread of the program), the longest any other thread of the program waited
// for a core. Work on the GUI thread, a call that blocks it and work it waits for on
// another thread still count in full on an idle machine.
// Drive the loop (runTask, processEvents) for it to see anything.
class EventLoopWatchdog : public QObject {
public:
    EventLoopWatchdog();

    // The longest stretch, in milliseconds, in which the loop handled no timer. Turns the
    // loop once first, so that a stall in the last step before the call is counted too.
    qint64 longestStallMs();

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    SchedulerTimes m_scheduler;
    SchedulerTimes::Own m_ownAtTick;
    QHash<int, qint64> m_othersAtTick;
    qint64 m_longestGapNs = 0;
};

} // namespace marlox::test
