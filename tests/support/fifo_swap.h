// Readers against a file that is swapped under them: a FIFO and a regular
// file take one name in turn, so a reader that looks at the file before it
// opens it now and then opens the FIFO.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace brelt_test {

// Calls `read` over and over for `duration` in a forked child, while a thread
// there keeps renaming a FIFO and a regular file holding `bytes` onto `file`.
// True when the child ended in time, so that no read stalled on the FIFO.
bool ReadsEndWhileAFifoIsSwappedIn(const std::filesystem::path& file, const std::string& bytes,
                                   const std::function<void()>& read,
                                   std::chrono::milliseconds duration = std::chrono::milliseconds(1500));

}  // namespace brelt_test
