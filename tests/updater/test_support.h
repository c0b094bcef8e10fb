// Helpers of the updater tests: real child processes started with chosen
// standard streams and environment, and waiting for them with a limit so that
// no test can hang.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace brelt_test {

namespace fs = std::filesystem;

struct SpawnOptions {
  std::vector<std::string> arguments;       // after the program's own path
  std::vector<std::string> environment;     // "NAME=value" entries added to ours
  fs::path standardInput = "/dev/null";
  fs::path standardOutput = "/dev/null";    // also standard error unless set
  std::optional<fs::path> standardError;
};

// Starts the program as our child. Throws when it cannot be started.
pid_t Spawn(const fs::path& program, const SpawnOptions& options = {});

// The child's wait status once it has ended; empty (and the child killed and
// reaped) when it has not ended within the limit.
std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds limit);

// Whether the child has ended; reaps it when it has.
bool HasExited(pid_t child, int* status = nullptr);

// Kills and reaps a child of ours unless it has already been reaped.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t child) : child_(child) {}
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  pid_t pid() const { return child_; }
  void Release() { child_ = -1; }  // the test reaped it

 private:
  pid_t child_;
};

}  // namespace brelt_test
