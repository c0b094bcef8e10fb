// The one way the tests and benchmarks start child programs: an argument
// vector (no shell), a working folder, extra environment, standard streams
// from files, descriptors handed down, and a process group of its own when
// the child starts helpers that must end with it. A ChildProgram stops and
// reaps its child when it goes, so that no failed test leaves one behind.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brelt_test {

struct ChildOptions {
  ChildOptions() = default;
  explicit ChildOptions(std::filesystem::path program) : program(std::move(program)) {}

  std::filesystem::path program;         // a bare name is looked up in PATH
  std::vector<std::string> arguments;    // after the program's own name
  std::filesystem::path working_folder;  // empty: ours
  std::vector<std::string> environment;  // "NAME=value" entries that replace or add to ours
  std::filesystem::path standard_input = "/dev/null";
  std::filesystem::path standard_output = "/dev/null";  // also standard error unless that is set
  std::optional<std::filesystem::path> standard_error;
  bool append_output = true;       // false: the output files start anew
  std::vector<int> handed_down;    // descriptors the child keeps under their numbers
  bool own_process_group = false;  // stopping the child then stops its whole group
  int stop_signal = SIGKILL;       // what stops a child that still runs
};

class ChildProgram {
 public:
  ChildProgram() = default;
  // Starts the program. Throws std::runtime_error with the system's reason
  // when an output file cannot be opened or the program cannot be started.
  explicit ChildProgram(const ChildOptions& options);
  ChildProgram(ChildProgram&& other) noexcept;
  ChildProgram& operator=(ChildProgram&& other) noexcept;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() { Stop(); }

  pid_t pid() const { return pid_; }

  // Whether the child has ended; reaps it and gives its wait status when it has.
  bool HasExited(int* status = nullptr);
  // The wait status once the child has ended; empty (and the child stopped
  // and reaped) when it has not ended within the limit.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // Sends the stop signal to the child (to its group when it has one of its
  // own, even after the child itself ended) and reaps it.
  void Stop();
  // The test reaped the child itself: nothing is left to stop.
  void Release() { pid_ = -1; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool own_process_group_ = false;
  int stop_signal_ = SIGKILL;
};

// For children of ours by pid, including forks that run test code: whether
// one has ended (reaping it), and its wait status within a limit (empty, and
// the child killed and reaped, when it did not end in time).
bool HasExited(pid_t child, int* status = nullptr);
std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds limit);

}  // namespace brelt_test
