// Waiting in tests for something that another process or thread brings
// about: the condition is polled until it holds or the limit has passed, so
// that no test can hang.
#pragma once

#include <chrono>
#include <functional>

namespace brelt_test {

// Polls until the condition holds; false when the limit passed first.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace brelt_test
