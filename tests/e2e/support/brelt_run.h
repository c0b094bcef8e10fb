// One run of the real brelt for an end-to-end test: a program folder of its
// own (a copy of brelt, its engine module and the renderer extension, so the
// cache and every file next to the program stay with the test), a session bus
// of its own, message boxes recorded to a file instead of shown, standard
// output and error captured, and a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "tests/e2e/support/session_bus.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"

namespace brelt_test {

class BreltRun {
 public:
  // The installation root is `root` below the temporary folder (the
  // temporary folder itself when empty), the program folder "brelt" in it.
  explicit BreltRun(const std::string& root = "");
  // Ends the run (and WebKit's processes) when it still runs.
  ~BreltRun();
  BreltRun(const BreltRun&) = delete;
  BreltRun& operator=(const BreltRun&) = delete;

  // The run's folders: the installation root and the program folder below it.
  const TempFolder& temp() const { return temp_; }
  std::string ProgramFolder() const;
  // Writes a file below the program folder.
  void AddProgramFile(const std::string& relative_path, const std::string& bytes) const;

  // The X display the program shows its windows on (default: $DISPLAY).
  void SetDisplay(const std::string& display) { display_ = display; }
  // Sets an environment variable of the program for the runs that follow.
  void SetEnvironment(const std::string& name, const std::string& value) { environment_.emplace_back(name, value); }
  // Starts the program through /bin/sh with `script`, which gets the program's
  // path as $0 and the arguments as "$@" and ends in its own exec (a user's
  // way of starting it: through PATH, from a folder that is gone, ...).
  void SetLauncher(const std::string& script) { launcher_ = script; }

  // Starts brelt with `arguments` in `working_folder` (empty: the temp folder);
  // standard input is at end of input, so every key wait returns at once.
  void Start(const std::vector<std::string>& arguments, const std::string& working_folder = "");
  pid_t pid() const { return child_.pid(); }
  // The exit code, or none when the program has not ended within `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  bool Running();
  // Starts, waits up to `timeout` and returns the exit code (-1 on time-out).
  int Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
          const std::string& working_folder = "");

  // The processes of the run (brelt and WebKit's), for failure messages.
  std::string Processes() const;
  // WebKit's web processes that brelt has started and that still run.
  std::vector<pid_t> WebProcesses() const;
  std::string StandardOutput() const;
  std::string StandardError() const;
  std::vector<platform::MessageBoxRecord> MessageBoxes() const;

  // Ends the run at once (SIGKILL to brelt and WebKit's processes), so that
  // it can be started again on the same program folder.
  void Kill();

 private:

  TempFolder temp_;
  std::filesystem::path program_folder_;
  SessionBus bus_;
  std::string display_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::string launcher_;
  ChildProgram child_;
  std::optional<int> exit_code_;
};

// A port of 127.0.0.1 that nothing listens on at the moment.
int FreeLoopbackPort();

// The local addresses (as "a.b.c.d:port") on which some process listens for TCP.
std::vector<std::string> ListeningAddresses();

}  // namespace brelt_test
