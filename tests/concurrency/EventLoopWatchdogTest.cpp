#include "support/EventLoopWatchdog.h"
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using namespace marlox;

namespace {

qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Keeps the calling thread on a core for `ms` of its own CPU time: on a loaded machine
// wall time passes meanwhile while the thread waits for a core.
void work(qint64 ms)
{
    const qint64 start = threadCpuMs();
    while (threadCpuMs() - start < ms) {
    }
}

// The stall tests rely on the watchdog seeing what freezes a window even though it leaves
// out the time threads waited for a core: work done on the GUI thread, a call that blocks
// it and work on another thread that it waits for all count.
TEST(EventLoopWatchdog, CountsWorkAndBlockingOnTheGUIThread)
{
    struct Case {
        const char *name;
        std::function<void()> freeze;
    };
    const QList<Case> cases{
        {"busy", [] { work(700); }},
        {"blocked", [] { QThread::msleep(700); }},
        {"waiting for another thread's work", [] { std::thread([] { work(700); }).join(); }},
    };
    for (const Case &c : cases) {
        test::EventLoopWatchdog watchdog;
        test::pumpEvents(50);
        c.freeze();
        EXPECT_GE(watchdog.longestStallMs(), 600) << c.name;
    }
}

// The GUI thread waits for a short job on a worker that gets hardly any core: the worker
// shares one core with a busy thread at a far higher priority. The wait is the
// scheduler's, not the program's.
TEST(EventLoopWatchdog, AWorkerWaitingForACoreIsNotAStall)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (!CPU_ISSET(core, &allowed))
        ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    const auto pinHere = [&one] { ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0); };

    struct Outcome {
        qint64 waitedMs;
        qint64 longestStallMs;
    };
    const auto attempt = [&pinHere](qint64 workMs) {
        std::atomic<bool> hogRuns{true};
        std::atomic<bool> hogPinned{false};
        std::thread hog([&] {
            pinHere();
            hogPinned = true;
            while (hogRuns)
                work(1);
        });
        const auto stopHog = qScopeGuard([&] {
            hogRuns = false;
            hog.join();
        });
        while (!hogPinned)
            QThread::yieldCurrentThread();

        // The worker lives on past the wait, as the program's queues do.
        std::promise<void> asked;
        std::promise<void> done;
        std::promise<void> released;
        std::thread worker([&] {
            pinHere();
            ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(gettid()), 19), 0);
            asked.get_future().wait();
            work(workMs);
            done.set_value();
            released.get_future().wait();
        });
        const auto endWorker = qScopeGuard([&] {
            released.set_value();
            worker.join();
        });

        test::EventLoopWatchdog watchdog;
        test::pumpEvents(50);
        QElapsedTimer waited;
        waited.start();
        asked.set_value();
        done.get_future().wait();
        return Outcome{waited.elapsed(), watchdog.longestStallMs()};
    };

    // Other processes on the core (a parallel test run) can keep the hog off it, and a run
    // started niced leaves the worker a larger share beside it: either way the worker is
    // not held back long enough, and the case is set up again with more work, which stays
    // far below a stall.
    Outcome outcome = attempt(15);
    for (qint64 workMs = 30; workMs <= 120 && outcome.waitedMs < 600; workMs *= 2)
        outcome = attempt(workMs);
    ASSERT_GE(outcome.waitedMs, 600) << "the worker was not held back: the case did not arise";
    EXPECT_LT(outcome.longestStallMs, test::kMaxStallMs);
}

TEST(EventLoopWatchdog, AnIdleLoopDoesNotStall)
{
    test::EventLoopWatchdog watchdog;
    test::pumpEvents(300);
    EXPECT_LT(watchdog.longestStallMs(), test::kMaxStallMs);
}

} // namespace
