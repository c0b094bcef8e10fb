// Holding a reader in the middle of a file: a process is stopped while it has
// the file open and has read some but not all of its bytes, so that a test
// can change the file at that very moment and then let the reader go on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brelt_test {

// Stops `process` (SIGSTOP) once it has `file` open with part of it read,
// and answers true with the process stopped there. False, the process
// running, when it read the file through or ended before it could be
// stopped there, or when `limit` passed.
bool StopMidRead(pid_t process, const std::filesystem::path& file, std::chrono::milliseconds limit);

// Runs `read` in a forked child and answers the text it returns. The child
// is stopped in the middle of reading `file`, `change` runs, and the child
// goes on. A child that read `file` through before it could be stopped is
// run again, up to `tries` times; empty when none could be stopped there.
std::optional<std::string> ReadAcrossAChange(const std::filesystem::path& file, const std::function<std::string()>& read,
                                             const std::function<void()>& change, int tries = 20);

}  // namespace brelt_test
