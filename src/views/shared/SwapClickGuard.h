#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace marlox {

// Guards the pointer presses on two buttons that take each other's place under the pointer
// as what they stand for changes: Run and Cancel swap as a statement starts and ends, so
// the rest of a double or repeated click lands on the other one. A press within the
// double-click interval of the swap, or of the last press dropped so, belongs to the burst
// whose first click swapped them: it is dropped and carries the burst on, however long the
// burst lasts and however slowly the machine delivers it. The burst thus does what its
// first click did. Keys and menu items never come here: they always reach their command.
class SwapClickGuard {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Interval = std::function<std::chrono::milliseconds()>;

    // The desktop's clock and double-click interval unless given others.
    explicit SwapClickGuard(Clock clock = {}, Interval interval = {});

    // The two buttons took each other's place.
    void swapped();
    // A pointer press on either button: true when it is the user's to act on, false when
    // it belongs to the burst and is dropped.
    bool takesPress();

private:
    bool inBurst() const;

    Clock m_clock;
    Interval m_interval;
    // Since the buttons last swapped, or since the last press dropped as part of the burst.
    std::optional<std::chrono::steady_clock::time_point> m_burstMark;
};

} // namespace marlox
