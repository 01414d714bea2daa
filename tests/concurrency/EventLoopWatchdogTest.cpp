#include "support/EventLoopWatchdog.h"
#include "support/EventWait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <time.h>

using namespace marlox;

namespace {

// The stall tests rely on the watchdog seeing what freezes a window even though it leaves
// out the time the thread waited for a core: work done on the GUI thread and a call that
// blocks it both count.
TEST(EventLoopWatchdog, CountsWorkAndBlockingOnTheGUIThread)
{
    struct Case {
        const char *name;
        std::function<void()> freeze;
    };
    const QList<Case> cases{
        {"busy", [] {
             // Counted in the thread's own CPU time: on a loaded machine wall time passes
             // while the thread waits for a core.
             const auto cpuMs = [] {
                 timespec now{};
                 clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                 return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
             };
             const qint64 start = cpuMs();
             while (cpuMs() - start < 700) {
             }
         }},
        {"blocked", [] { QThread::msleep(700); }},
    };
    for (const Case &c : cases) {
        test::EventLoopWatchdog watchdog;
        test::pumpEvents(50);
        c.freeze();
        EXPECT_GE(watchdog.longestStallMs(), 600) << c.name;
    }
}

TEST(EventLoopWatchdog, AnIdleLoopDoesNotStall)
{
    test::EventLoopWatchdog watchdog;
    test::pumpEvents(300);
    EXPECT_LT(watchdog.longestStallMs(), test::kMaxStallMs);
}

} // namespace
