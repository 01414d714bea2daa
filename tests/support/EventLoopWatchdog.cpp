/*
 * Works out how long the event loop stood still, less the time lost to a busy machine's scheduler.
 * SchedulerTimes reads running totals from the kernel's schedstat files, and EventLoopWatchdog
 * keeps a snapshot from each tick and works on the differences. It must be created on the thread
 * it is to measure, since the constructor takes that thread's id and file.
 */
#include "support/EventLoopWatchdog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace marlox::test {

namespace {

// The first two figures of a schedstat file: nanoseconds on a core, nanoseconds waiting
// for one.
bool readSchedstat(int fd, qint64 &running, qint64 &waiting)
{
    char text[128];
    // Reading from offset 0 gets fresh figures through the same open descriptor on each call. One
    // byte is kept free for the terminator.
    const ssize_t size = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (size <= 0)
        return false;
    text[size] = '\0';
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2)
        return false;
    running = qint64(ran);
    waiting = qint64(waited);
    return true;
}

} // namespace

SchedulerTimes::SchedulerTimes()
    : m_ownFd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)), m_ownId(int(::gettid()))
{
}

SchedulerTimes::~SchedulerTimes()
{
    if (m_ownFd >= 0)
        ::close(m_ownFd);
    for (const int fd : std::as_const(m_otherFds))
        ::close(fd);
}

SchedulerTimes::Own SchedulerTimes::own() const
{
    Own times;
    if (!readSchedstat(m_ownFd, times.runningNs, times.waitingNs))
        return {};
    return times;
}

QHash<int, qint64> SchedulerTimes::othersWaiting()
{
    QHash<int, qint64> waiting;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return waiting;
    QHash<int, int> seen;
    while (const dirent *entry = ::readdir(tasks)) {
        const int id = std::atoi(entry->d_name);
        if (id <= 0 || id == m_ownId)
            continue;
        // Taking the descriptor out leaves in m_otherFds just those of threads no longer listed,
        // which are closed after the loop.
        int fd = m_otherFds.contains(id) ? m_otherFds.take(id) : -1;
        if (fd < 0) {
            const QByteArray path = "/proc/self/task/" + QByteArray::number(id) + "/schedstat";
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
        }
        seen.insert(id, fd);
        qint64 running = 0;
        qint64 waited = 0;
        if (readSchedstat(fd, running, waited))
            waiting.insert(id, waited);
    }
    ::closedir(tasks);
    for (const int fd : std::as_const(m_otherFds))
        ::close(fd); // threads that ended
    m_otherFds = std::move(seen);
    return waiting;
}

EventLoopWatchdog::EventLoopWatchdog()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_sinceTick.start();
    // The first tick needs these figures to subtract from, so they are read before the timer
    // starts.
    m_ownAtTick = m_scheduler.own();
    m_othersAtTick = m_scheduler.othersWaiting();
    m_timer.start(5);
}

qint64 EventLoopWatchdog::longestStallMs()
{
    QCoreApplication::processEvents();
    return m_longestGapNs / 1'000'000;
}

void EventLoopWatchdog::tick()
{
    const qint64 gap = m_sinceTick.nsecsElapsed();
    m_sinceTick.restart();
    const SchedulerTimes::Own own = m_scheduler.own();
    const QHash<int, qint64> others = m_scheduler.othersWaiting();
    const qint64 ownWaited = own.waitingNs - m_ownAtTick.waitingNs;
    const qint64 ownRan = own.runningNs - m_ownAtTick.runningNs;
    // A thread that started within the gap waited only within it.
    qint64 othersWaited = 0;
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        othersWaited = std::max(othersWaited, it.value() - m_othersAtTick.value(it.key(), 0));
    // Time spent neither running nor waiting for a core is sleep. The clock and the counters are
    // read at slightly different moments, so the difference could fall below zero.
    const qint64 slept = std::max<qint64>(0, gap - ownRan - ownWaited);
    // With a gap of 900 ms, 100 ms run and 200 ms waited, the thread slept 600 ms. If another
    // thread waited 250 ms for a core, the stall is 900 - 200 - 250 = 450 ms. Had it waited 700
    // ms, only the 600 ms slept would be taken off.
    const qint64 stall = gap - ownWaited - std::min(slept, othersWaited);
    m_ownAtTick = own;
    m_othersAtTick = others;
    m_longestGapNs = std::max(m_longestGapNs, stall);
}

} // namespace marlox::test
