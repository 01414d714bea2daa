#include "platform/SignalNotifier.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace marlox;

// Each notifier hears its own signal only, once per delivery, on the thread of its event
// loop; after it is gone the signal has its default action again.
TEST(SignalNotifier, DeliversEachSignalToItsOwnNotifierAndRestoresTheDefaultAfter)
{
    auto first = std::make_unique<SignalNotifier>(SIGUSR1);
    auto second = std::make_unique<SignalNotifier>(SIGUSR2);
    QSignalSpy firstHeard(first.get(), &SignalNotifier::received);
    QSignalSpy secondHeard(second.get(), &SignalNotifier::received);

    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_EQ(::raise(SIGUSR2), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondHeard.size() == 2; }, 5000));
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_TRUE(firstHeard.wait(5000));
    EXPECT_EQ(firstHeard.size(), 1);
    EXPECT_EQ(secondHeard.size(), 2);

    first.reset();
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    // The number can be taken up again.
    SignalNotifier again(SIGUSR1);
    QSignalSpy againHeard(&again, &SignalNotifier::received);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_TRUE(againHeard.wait(5000));
}
