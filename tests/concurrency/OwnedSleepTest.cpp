#include "concurrency/OwnedSleep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace marlox;
using namespace std::chrono_literals;

namespace {

// A pause on behalf of `owner` that records whether it ended and whether the owner was
// still there afterwards.
struct Pause {
    bool ended = false;
    bool ownerAfter = false;
};

QCoro::Task<void> pause(QObject *owner, std::chrono::milliseconds duration, Pause &outcome)
{
    const QPointer<QObject> self(owner);
    co_await sleepWhileAlive(owner, duration);
    outcome.ended = true;
    outcome.ownerAfter = bool(self);
}

void spin(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST(OwnedSleep, EndsAfterItsTimeOrAtOnceWhenTheOwnerGoes)
{
    // Runs its time while the owner lives.
    auto owner = std::make_unique<QObject>();
    Pause timed;
    auto waiting = pause(owner.get(), 50ms, timed);
    spin(20ms);
    EXPECT_FALSE(timed.ended);
    spin(200ms);
    EXPECT_TRUE(timed.ended);
    EXPECT_TRUE(timed.ownerAfter);

    // Ends inside the owner's destruction, with no event loop turning: nothing is left
    // suspended, and the owner reads as gone.
    Pause cut;
    auto cutShort = pause(owner.get(), 1h, cut);
    EXPECT_FALSE(cut.ended);
    owner.reset();
    EXPECT_TRUE(cut.ended);
    EXPECT_FALSE(cut.ownerAfter);

    // An owner already gone does not wait at all.
    Pause none;
    auto immediate = pause(nullptr, 1h, none);
    EXPECT_TRUE(none.ended);
    EXPECT_FALSE(none.ownerAfter);
}
