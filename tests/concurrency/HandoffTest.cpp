#include "concurrency/Handoff.h"
#include "model/DatabaseError.h"
#include "support/EventWait.h"
#include "support/RunTask.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace marlox;
using marlox::test::runTask;

namespace {

// Whether the thread `id` of this process is asleep in the kernel, as a put() that waits
// for its value to be taken is: the state the kernel shows after the thread's name (in
// parentheses, which the name itself may hold).
bool asleep(pid_t id)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'S';
}

// A thread that puts 1, 2, 3 and ends the handoff, telling which put it is at and how
// many returned. A test that stops early releases it.
class CountingWorker {
public:
    explicit CountingWorker(std::shared_ptr<Handoff<int>> handoff)
        : m_handoff(std::move(handoff)), m_thread([this] { run(); })
    {
    }
    ~CountingWorker()
    {
        if (m_thread.joinable()) {
            m_handoff->abandon();
            m_thread.join();
        }
    }

    void join() { m_thread.join(); }
    // Whether the worker waits inside its put() of `value`.
    bool waitsToPut(int value) const { return putting == value && put == value - 1 && asleep(m_id); }

    std::atomic<int> putting = 0;
    std::atomic<int> put = 0;
    std::atomic<bool> refused = false;

private:
    void run()
    {
        m_id = gettid();
        for (int i = 1; i <= 3; ++i) {
            putting = i;
            if (!m_handoff->put(i))
                refused = true;
            ++put;
        }
        m_handoff->finish();
    }

    std::shared_ptr<Handoff<int>> m_handoff;
    std::atomic<pid_t> m_id = 0;
    std::thread m_thread;
};

} // namespace

// A worker hands its values over in order; while one is untaken it waits, so that no more
// than one lies in the handoff; the end comes after the last value.
TEST(Handoff, ValuesArriveInOrderAndTheWorkerWaitsForEachToBeTaken)
{
    auto handoff = std::make_shared<Handoff<int>>();
    CountingWorker counting(handoff);
    // Until the first value is taken the worker sleeps in its second put(); had that put
    // returned, the worker would run on to its end.
    ASSERT_TRUE(test::waitUntil([&] { return counting.put > 1 || counting.waitsToPut(2); }));
    EXPECT_EQ(counting.put.load(), 1) << "the worker went on while a value was untaken";
    QList<int> taken;
    while (const std::optional<int> value = runTask(handoff->take())) {
        taken.append(*value);
        EXPECT_LE(counting.put.load(), *value + 1) << "a second value was put before " << *value << " was taken";
    }
    counting.join();
    EXPECT_FALSE(counting.refused.load());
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
    CountingWorker counting(handoff);
    ASSERT_TRUE(test::waitUntil([&] { return counting.put > 1 || counting.waitsToPut(2); }));
    EXPECT_EQ(counting.put.load(), 1);
    EXPECT_FALSE(counting.refused.load());
    handoff->abandon();
    counting.join();
    EXPECT_EQ(counting.put.load(), 3);
    EXPECT_TRUE(counting.refused.load());
    EXPECT_TRUE(handoff->abandoned());
}
