// Waiting in tests for something that another process or thread brings
// about: the condition is polled until it holds or the limit has passed, so
// that no test can hang.
#pragma once

#include <chrono>
#include <functional>

namespace brelt_test {

// Polls until the condition holds; false when the limit passed first. A
// condition that is costly to ask (a screen grab, a window search) is asked
// at a longer interval.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval = std::chrono::milliseconds(5));

}  // namespace brelt_test
