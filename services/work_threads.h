// Work spread over several threads at once: the calling thread and as many
// more as asked for, or as many as the system lets this process start.
#pragma once

#include <cstddef>
#include <functional>

namespace bx {

// Runs `work` on the calling thread and on up to `threads` - 1 more at the
// same time, and returns once every run has returned. Where the system starts
// no more threads (a limit on the user's processes or on memory), those that
// did start share the work with the caller. A `work` that throws has its
// first exception rethrown here once all runs have ended.
void RunOnThreads(size_t threads, const std::function<void()>& work);

}  // namespace bx
