#include "views/shared/SwapClickGuard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace marlox;
using namespace std::chrono_literals;

namespace {

// What happens at a moment: the two buttons swap, or the pointer presses one of them.
enum class Event { swap, press };

struct Step {
    std::chrono::milliseconds at;
    Event event;
    bool taken = false; // for a press: whether it reaches its command
};

struct Case {
    const char *name;
    std::vector<Step> steps;
};

} // namespace

// Clicks on the place where Run and Cancel swap, on a clock the test moves itself and a
// double-click interval of 400 ms: the first click is the user's, the rest of its burst
// is dropped however long the burst lasts, and a click after a pause is the user's again.
TEST(SwapClickGuard, ABurstOfClicksDoesWhatItsFirstClickDid)
{
    const Case cases[] = {
        {"a single click", {{0ms, Event::press, true}}},
        {"a double click on Run: the second lands on Cancel",
         {{0ms, Event::press, true}, {5ms, Event::swap}, {150ms, Event::press, false}}},
        {"ten clicks 40 ms apart", [] {
             std::vector<Step> steps{{0ms, Event::press, true}, {3ms, Event::swap}};
             for (int click = 1; click < 10; ++click)
                 steps.push_back({click * 40ms, Event::press, false});
             return steps;
         }()},
        {"twenty clicks 80 ms apart: longer than the interval in all",
         [] {
             std::vector<Step> steps{{0ms, Event::press, true}, {3ms, Event::swap}};
             for (int click = 1; click < 20; ++click)
                 steps.push_back({click * 80ms, Event::press, false});
             return steps;
         }()},
        {"a 20 ms statement ends under the burst: both swaps count",
         {{0ms, Event::press, true}, {2ms, Event::swap}, {22ms, Event::swap}, {300ms, Event::press, false},
          {650ms, Event::press, false}}},
        {"a click after the pause is the user's",
         {{0ms, Event::press, true}, {3ms, Event::swap}, {100ms, Event::press, false}, {501ms, Event::press, true}}},
        {"a swap long after the last click: the next click is the user's",
         {{0ms, Event::press, true}, {3ms, Event::swap}, {30000ms, Event::swap}, {30400ms, Event::press, true}}},
        {"a swap with the pointer resting: a click just after belongs to it",
         {{0ms, Event::swap}, {399ms, Event::press, false}, {800ms, Event::press, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now = 0ms;
        SwapClickGuard guard([&] { return std::chrono::steady_clock::time_point(now); }, [] { return 400ms; });
        for (const Step &step : c.steps) {
            now = step.at;
            if (step.event == Event::swap) {
                guard.swapped();
                continue;
            }
            EXPECT_EQ(guard.takesPress(), step.taken) << "press at " << step.at.count() << " ms";
        }
    }
}
