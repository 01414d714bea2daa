#include "concurrency/OnQueue.h"
#include "model/DatabaseError.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>

using namespace marlox;
using marlox::test::runTask;
using namespace std::chrono_literals;

namespace {

// Blocks the calling thread until `flag` is set; the bodies and hooks under test run on
// other threads, so the GUI thread may wait for them here.
void waitFor(const std::atomic<bool> &flag)
{
    while (!flag.load())
        std::this_thread::sleep_for(1ms);
}

// A body that keeps the queue busy until the test lets it go.
struct Gate {
    std::atomic<bool> entered = false;
    std::atomic<bool> open = false;
    void pass()
    {
        entered = true;
        waitFor(open);
    }
};

// Drives the GUI thread's event loop until `task` has ended or `limit` has passed.
template <typename T>
bool readyWithin(const QCoro::Task<T> &task, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!task.isReady() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return task.isReady();
}

class SerialQueueTest : public ::testing::Test {
protected:
    SerialQueue queue{QStringLiteral("marlox.test")};
};

TEST_F(SerialQueueTest, PlainCallRunsOnTheQueueAndResumesOnTheCallingThread)
{
    QThread *const gui = QThread::currentThread();
    std::atomic<bool> ranOnGui = true;
    char name[16] = {};
    const int value = runTask(onQueue(queue, {}, {}, [&] {
        ranOnGui = QThread::currentThread() == gui;
        pthread_getname_np(pthread_self(), name, sizeof name);
        return 42;
    }));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(ranOnGui);
    EXPECT_STREQ(name, "marlox.test");
    EXPECT_EQ(QThread::currentThread(), gui);
}

TEST_F(SerialQueueTest, ErrorsOfTheBodyReachTheCallerUnchangedOnBothPaths)
{
    DatabaseError thrown(QStringLiteral("no such table: t"));
    thrown.position = 15;
    thrown.sqlState = QStringLiteral("42P01");
    for (const CancelToken &token : {CancelToken(), CancelToken::create()}) {
        SCOPED_TRACE(token ? "tracked" : "plain");
        try {
            runTask(onQueue(queue, token, [] {}, [&]() -> int { throw thrown; }));
            FAIL() << "no error";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error, thrown);
        }
    }
}

TEST_F(SerialQueueTest, VoidBodiesCompleteAndCallsRunInSubmissionOrder)
{
    std::vector<int> order; // touched only on the queue's thread until the last call ends
    std::vector<QCoro::Task<void>> calls;
    for (int i = 0; i < 20; ++i)
        calls.push_back(onQueue(queue, i % 2 ? CancelToken::create() : CancelToken(), {}, [&order, i] {
            order.push_back(i);
        }));
    for (auto &call : calls)
        runTask(std::move(call));
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(SerialQueueTest, CancelBeforeTheCallNeverSubmitsTheBody)
{
    auto token = CancelToken::create();
    token.cancel();
    std::atomic<int> hookCalls = 0;
    std::atomic<bool> bodyRan = false;
    EXPECT_THROW(runTask(onQueue(queue, token, [&] { ++hookCalls; }, [&] {
                     bodyRan = true;
                     return 1;
                 })),
                 TaskCancelled);
    // The queue is still free and the body was never run.
    EXPECT_EQ(runTask(onQueue(queue, {}, {}, [] { return 2; })), 2);
    EXPECT_FALSE(bodyRan);
    EXPECT_EQ(hookCalls, 0);
}

TEST_F(SerialQueueTest, CancelWhileQueuedBehindAnotherCallSkipsTheBody)
{
    Gate gate;
    auto first = onQueue(queue, {}, {}, [&] {
        gate.pass();
        return QStringLiteral("first");
    });
    waitFor(gate.entered);

    auto token = CancelToken::create();
    std::atomic<int> hookCalls = 0;
    std::atomic<bool> secondRan = false;
    auto second = onQueue(queue, token, [&] { ++hookCalls; }, [&] {
        secondRan = true;
        return 2;
    });
    token.cancel();
    gate.open = true;

    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("first"));
    EXPECT_THROW(runTask(std::move(second)), TaskCancelled);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(hookCalls, 0);
}

TEST_F(SerialQueueTest, CancelWhileRunningCallsTheHookOnceAndDropsTheValue)
{
    auto token = CancelToken::create();
    std::atomic<bool> started = false;
    std::atomic<bool> interrupted = false;
    std::atomic<int> hookCalls = 0;
    auto call = onQueue(queue, token, [&] {
        ++hookCalls;
        interrupted = true;
    }, [&] {
        started = true;
        waitFor(interrupted); // like a statement that only ends when the engine is interrupted
        return 7;
    });
    waitFor(started);
    token.cancel();
    token.cancel(); // a second cancel changes nothing

    EXPECT_THROW(runTask(std::move(call)), TaskCancelled);
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(SerialQueueTest, CancelWhileRunningWithoutHookLetsTheBodyFinishAndDropsItsValue)
{
    auto token = CancelToken::create();
    Gate gate;
    std::atomic<bool> finished = false;
    auto call = onQueue(queue, token, {}, [&] {
        gate.pass();
        finished = true;
        return 7;
    });
    waitFor(gate.entered);
    token.cancel();
    gate.open = true;

    EXPECT_THROW(runTask(std::move(call)), TaskCancelled);
    EXPECT_TRUE(finished);
}

TEST_F(SerialQueueTest, CancelAfterTheBodyFinishedGivesTheCancellationForValuesAndErrorsAlike)
{
    for (const bool bodyFails : {false, true}) {
        SCOPED_TRACE(bodyFails ? "error" : "value");
        auto token = CancelToken::create();
        std::atomic<int> hookCalls = 0;
        auto call = onQueue(queue, token, [&] { ++hookCalls; }, [bodyFails]() -> int {
            if (bodyFails)
                throw DatabaseError(QStringLiteral("syntax error"));
            return 7;
        });
        // Once the job has handed its outcome over, it waits for the event loop, which
        // this thread does not run until after the cancel.
        queue.runAndWait([] {});
        token.cancel();

        EXPECT_THROW(runTask(std::move(call)), TaskCancelled);
        std::this_thread::sleep_for(20ms); // a wrongly started hook would have run by now
        EXPECT_EQ(hookCalls, 0);
    }
}

TEST_F(SerialQueueTest, BodyErrorOfACancelledCallBecomesTheCancellation)
{
    auto token = CancelToken::create();
    Gate gate;
    auto call = onQueue(queue, token, {}, [&]() -> int {
        gate.pass();
        throw DatabaseError::cancelledError();
    });
    waitFor(gate.entered);
    token.cancel();
    gate.open = true;
    EXPECT_THROW(runTask(std::move(call)), TaskCancelled);
}

TEST_F(SerialQueueTest, AHookNeverReachesTheNextCallOfTheQueue)
{
    auto token = CancelToken::create();
    std::atomic<bool> hookStarted = false;
    std::atomic<bool> hookDone = false;
    std::atomic<bool> started = false;
    auto first = onQueue(queue, token, [&] {
        hookStarted = true;
        std::this_thread::sleep_for(50ms);
        hookDone = true;
    }, [&] {
        started = true;
        waitFor(hookStarted);
        return 1; // finishes while the hook is still running
    });
    std::atomic<bool> hookDoneBeforeNext = false;
    auto second = onQueue(queue, {}, {}, [&] {
        hookDoneBeforeNext = hookDone.load();
        return 2;
    });
    waitFor(started);
    token.cancel();

    EXPECT_THROW(runTask(std::move(first)), TaskCancelled);
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_TRUE(hookDoneBeforeNext);
}

TEST_F(SerialQueueTest, UncancelledTrackedCallDeliversItsValue)
{
    auto token = CancelToken::create();
    std::atomic<int> hookCalls = 0;
    EXPECT_EQ(runTask(onQueue(queue, token, [&] { ++hookCalls; }, [] { return QStringLiteral("ok"); })),
              QStringLiteral("ok"));
    token.cancel(); // after the call ended: nothing happens
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hookCalls, 0);
}

// A token that interrupts rather than abandons: the user's Cancel of a script must stop
// the statement executing and still learn what the engine did up to there.
TEST_F(SerialQueueTest, AnInterruptingTokenStopsTheBodyAndHandsBackWhatItReturned)
{
    // The first Cancel is lost on its way to the engine; the second one gets there.
    auto token = CancelToken::createInterrupting();
    std::atomic<bool> started = false;
    std::atomic<bool> interrupted = false;
    std::atomic<int> hookCalls = 0;
    auto call = onQueue(queue, token, [&] {
        if (++hookCalls == 2)
            interrupted = true;
    }, [&] {
        started = true;
        waitFor(interrupted);
        return QStringLiteral("first statement done, second stopped");
    });
    waitFor(started);
    token.cancel();
    while (hookCalls.load() < 1)
        std::this_thread::sleep_for(1ms);
    token.cancel();
    EXPECT_EQ(runTask(std::move(call)), QStringLiteral("first statement done, second stopped"));
    EXPECT_EQ(hookCalls, 2);

    // Its errors come through as well, and a cancel after the body ended changes nothing.
    auto late = CancelToken::createInterrupting();
    auto failing = onQueue(queue, late, {}, []() -> int { throw DatabaseError(QStringLiteral("syntax error")); });
    queue.runAndWait([] {});
    late.cancel();
    EXPECT_THROW(runTask(std::move(failing)), DatabaseError);
}

// The first cancel request may hang on the network (a relay that holds it): the user's
// further presses come back at once and join that request instead of piling up threads
// behind it, the application's shared pool stays free for its own work, and no request
// goes out once the statement has ended.
TEST_F(SerialQueueTest, RepeatedCancelsJoinTheRequestUnderWayAndLeaveTheSharedPoolFree)
{
    auto token = CancelToken::createInterrupting();
    std::atomic<bool> started = false;
    std::atomic<bool> firstHookEntered = false;
    std::atomic<bool> releaseHook = false;
    std::atomic<bool> finishBody = false;
    std::atomic<int> hookCalls = 0;
    auto call = onQueue(queue, token, [&] {
        if (++hookCalls == 1) {
            firstHookEntered = true;
            waitFor(releaseHook);
        }
    }, [&] {
        started = true;
        waitFor(finishBody);
        return 1;
    });
    waitFor(started);
    token.cancel();
    waitFor(firstHookEntered);
    EXPECT_TRUE(token.hasWorkUnderWay());

    const int presses = 3 * QThreadPool::globalInstance()->maxThreadCount();
    std::atomic<bool> pressesReturned = false;
    std::thread presser([&] {
        for (int i = 0; i < presses; ++i)
            token.cancel();
        pressesReturned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pressesReturned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(pressesReturned) << "a press waited for the request under way";
    std::atomic<bool> poolJobRan = false;
    QThreadPool::globalInstance()->start([&] { poolJobRan = true; });
    while (!poolJobRan && std::chrono::steady_clock::now() < deadline + 10s)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(poolJobRan) << "the shared pool was held up by cancel requests";
    presser.join();

    // The request answered, the statement still runs: a press asks again.
    releaseHook = true;
    const auto again = std::chrono::steady_clock::now() + 10s;
    while (hookCalls < 2 && std::chrono::steady_clock::now() < again) {
        token.cancel();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(hookCalls, 2);

    // Ended: presses send nothing more.
    finishBody = true;
    EXPECT_EQ(runTask(std::move(call)), 1);
    EXPECT_FALSE(token.hasWorkUnderWay());
    const int sent = hookCalls;
    token.cancel();
    std::this_thread::sleep_for(50ms); // a wrongly sent request would have run by now
    EXPECT_EQ(hookCalls, sent);
}

// A call that only waits its turn leaves the queue as soon as it is cancelled, while the
// call ahead of it still holds the queue; its body never runs.
TEST_F(SerialQueueTest, ACallCancelledWhileWaitingItsTurnEndsAtOnce)
{
    for (const bool interrupting : {false, true}) {
        SCOPED_TRACE(interrupting ? "interrupting" : "abandoning");
        Gate gate;
        auto first = onQueue(queue, {}, {}, [&] {
            gate.pass();
            return 1;
        });
        waitFor(gate.entered);
        auto token = interrupting ? CancelToken::createInterrupting() : CancelToken::create();
        std::atomic<bool> secondRan = false;
        std::atomic<int> hookCalls = 0;
        auto second = onQueue(queue, token, [&] { ++hookCalls; }, [&] {
            secondRan = true;
            return 2;
        });
        EXPECT_FALSE(token.hasWorkUnderWay());
        token.cancel();
        EXPECT_TRUE(readyWithin(second, 10s)) << "the cancelled call waited for the one ahead";
        gate.open = true;
        EXPECT_THROW(runTask(std::move(second)), TaskCancelled);
        EXPECT_EQ(runTask(std::move(first)), 1);
        queue.runAndWait([] {});
        EXPECT_FALSE(secondRan);
        EXPECT_EQ(hookCalls, 0);
    }
}

TEST_F(SerialQueueTest, AnInterruptingTokenCancelledWhileQueuedStillKeepsTheBodyFromRunning)
{
    Gate gate;
    auto first = onQueue(queue, {}, {}, [&] { gate.pass(); });
    waitFor(gate.entered);
    auto token = CancelToken::createInterrupting();
    std::atomic<bool> secondRan = false;
    auto second = onQueue(queue, token, {}, [&] {
        secondRan = true;
        return 2;
    });
    token.cancel();
    gate.open = true;
    runTask(std::move(first));
    EXPECT_THROW(runTask(std::move(second)), TaskCancelled);
    EXPECT_FALSE(secondRan);
}

TEST(SerialQueue, DestroyingTheQueueRunsWhatWasSubmitted)
{
    std::atomic<int> ran = 0;
    {
        SerialQueue queue(QStringLiteral("marlox.drain"));
        for (int i = 0; i < 5; ++i)
            queue.submit([&] {
                std::this_thread::sleep_for(2ms);
                ++ran;
            });
    }
    EXPECT_EQ(ran, 5);
}

TEST(SerialQueue, AQueueReleasedByItsOwnJobStillRunsTheRest)
{
    auto *queue = new SerialQueue(QStringLiteral("marlox.self"));
    Gate gate;
    std::atomic<bool> laterRan = false;
    queue->submit([&gate] { gate.pass(); });
    queue->submit([queue] { delete queue; });
    queue->submit([&laterRan] { laterRan = true; });
    gate.open = true;
    waitFor(laterRan);
}

TEST(SerialQueue, RunAndWaitWaitsForEarlierJobs)
{
    SerialQueue queue(QStringLiteral("marlox.wait"));
    std::atomic<bool> earlierDone = false;
    queue.submit([&] {
        std::this_thread::sleep_for(20ms);
        earlierDone = true;
    });
    bool sawEarlier = false;
    queue.runAndWait([&] { sawEarlier = earlierDone.load(); });
    EXPECT_TRUE(sawEarlier);
}

// The count a settled window is judged by: every queue's queued and running jobs, until
// each has returned.
TEST(SerialQueue, UnfinishedJobsCountsQueuedAndRunningJobsOfEveryQueue)
{
    const int before = SerialQueue::unfinishedJobs();
    SerialQueue first(QStringLiteral("marlox.count1"));
    SerialQueue second(QStringLiteral("marlox.count2"));
    Gate firstGate;
    Gate secondGate;
    first.submit([&] { firstGate.pass(); });
    first.submit([] {});
    second.submit([&] { secondGate.pass(); });
    waitFor(firstGate.entered);
    waitFor(secondGate.entered);
    EXPECT_EQ(SerialQueue::unfinishedJobs(), before + 3);

    // A job counts until it has returned, a moment after whatever it signals.
    const auto reaches = [](int count) {
        for (int i = 0; i < 5000 && SerialQueue::unfinishedJobs() != count; ++i)
            std::this_thread::sleep_for(1ms);
        return SerialQueue::unfinishedJobs() == count;
    };
    firstGate.open = true;
    EXPECT_TRUE(reaches(before + 1));
    secondGate.open = true;
    EXPECT_TRUE(reaches(before));
}

TEST(CancelTokenTest, HandlersRunOnceAndLateHandlersRunAtOnce)
{
    auto token = CancelToken::create();
    int first = 0;
    int removed = 0;
    token.addHandler([&] { ++first; });
    const auto id = token.addHandler([&] { ++removed; });
    token.removeHandler(id);
    token.cancel();
    token.cancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(removed, 0);
    int late = 0;
    EXPECT_EQ(token.addHandler([&] { ++late; }), 0u);
    EXPECT_EQ(late, 1);

    CancelToken none;
    EXPECT_FALSE(none);
    none.cancel();
    EXPECT_FALSE(none.isCancelled());
}

} // namespace
