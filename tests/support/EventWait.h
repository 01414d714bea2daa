#pragma once

#include <functional>

namespace marlox::test {

// Drives the event loop until `done` holds; fails the test after `timeoutMs`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Keeps the event loop turning for `ms` milliseconds.
void pumpEvents(int ms);

} // namespace marlox::test
