// A process that may start only a few threads, as a user at the system's
// limit on processes finds it: the test's code runs in a forked child under a
// user id of its own, whose limit on processes (every thread counts) the test
// chooses; the system then refuses each thread past it with EAGAIN. Changing
// users needs root; elsewhere the run does not take place and says why.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace brelt_test {

// Runs `body` in a forked child that may hold `threads` threads in all, its
// own first thread included (a soft limit, which `body` may lift with
// setrlimit up to the hard limit), and answers the child's exit code: what `body`
// returned, 128 + the signal's number when a signal ended it (std::terminate
// ends it with SIGABRT), or -1 when it had to be killed after 60 s. Nothing
// when the child could not be made so; `why_not` then says why. Files that
// `body` reads must be readable by other users.
std::optional<int> RunWithThreadLimit(unsigned threads, const std::function<int()>& body, std::string& why_not);

// The same, with `prepare` run first in the child, before the limit and the
// user change: the threads it leaves running count in addition to `threads`.
// Code that starts threads of its own (a JavaScript engine's heap) must be set
// up here: a fork copies no thread, so state made before the fork would
// wait for threads that the child does not have, or for locks they held.
std::optional<int> RunWithThreadLimit(unsigned threads, const std::function<void()>& prepare,
                                      const std::function<int()>& body, std::string& why_not);

}  // namespace brelt_test
