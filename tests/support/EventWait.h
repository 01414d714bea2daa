#pragma once

#include <functional>

class QWidget;

namespace marlox::test {

// Drives the event loop until `done` holds; fails the test after `timeoutMs`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Keeps the event loop turning for `ms` milliseconds.
void pumpEvents(int ms);

// Turns the event loop until no widget under `root` moves, resizes, shows or hides any
// more: several turns in a row, each waiting a while for what the last one queued, leave
// them as they were. Fails the test after `timeoutMs`.
bool waitForSettledLayout(QWidget *root, int timeoutMs = 10000);

} // namespace marlox::test
