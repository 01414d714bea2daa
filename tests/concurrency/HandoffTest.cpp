#include "concurrency/Handoff.h"
#include "model/DatabaseError.h"
#include "support/RunTask.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace marlox;
using marlox::test::runTask;
using namespace std::chrono_literals;

namespace {

// Turns the GUI thread's event loop for a while: long enough for a worker that could run
// on to do so.
void settle()
{
    const auto until = std::chrono::steady_clock::now() + 100ms;
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

// A worker hands its values over in order; while one is untaken it waits, so that no more
// than one lies in the handoff; the end comes after the last value.
TEST(Handoff, ValuesArriveInOrderAndTheWorkerWaitsForEachToBeTaken)
{
    auto handoff = std::make_shared<Handoff<int>>();
    std::atomic<int> put = 0;
    std::thread worker([handoff, &put] {
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(handoff->put(i));
            ++put;
        }
        handoff->finish();
    });
    settle();
    EXPECT_EQ(put.load(), 1) << "the worker went on while a value was untaken";
    QList<int> taken;
    while (const std::optional<int> value = runTask(handoff->take()))
        taken.append(*value);
    worker.join();
    EXPECT_EQ(taken, (QList<int>{1, 2, 3}));
    EXPECT_EQ(runTask(handoff->take()), std::nullopt) << "the end stays the end";
}

// What ended the worker reaches the taker after the values put before it.
TEST(Handoff, AFailureComesAfterTheValuesBeforeIt)
{
    auto handoff = std::make_shared<Handoff<int>>();
    std::thread worker([handoff] {
        handoff->put(7);
        handoff->finish(std::make_exception_ptr(DatabaseError(QStringLiteral("Lost connection"))));
    });
    EXPECT_EQ(runTask(handoff->take()), 7);
    worker.join();
    try {
        runTask(handoff->take());
        ADD_FAILURE() << "the failure was not handed over";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message, QStringLiteral("Lost connection"));
    }
}

// A taker that goes releases a worker that waits for it, and every later put is refused.
TEST(Handoff, ATakerThatGoesReleasesTheWaitingWorker)
{
    auto handoff = std::make_shared<Handoff<int>>();
    std::atomic<bool> refused = false;
    std::thread worker([handoff, &refused] {
        handoff->put(1);
        refused = !handoff->put(2) && !handoff->put(3);
    });
    settle();
    EXPECT_FALSE(refused.load());
    handoff->abandon();
    worker.join();
    EXPECT_TRUE(refused.load());
    EXPECT_TRUE(handoff->abandoned());
}
