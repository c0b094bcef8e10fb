// Helpers of the updater tests (see test_support.h).
#include "tests/updater/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace brelt_test {
namespace {

// SIGKILL cannot be caught or ignored, so the blocking waitpid that follows returns once the child
// is gone, and no zombie is left.
void KillAndReap(pid_t child) {
  int status = 0;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

}  // namespace

pid_t Spawn(const fs::path& program, const SpawnOptions& options) {
  std::vector<std::string> argumentTexts{program.string()};
  argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // The pointers point into argumentTexts, which must not change until posix_spawn has returned.
  for (auto& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentTexts;
  // The child inherits our whole environment, with the option entries appended after it.
  for (char** entry = environ; *entry != nullptr; ++entry) environmentTexts.emplace_back(*entry);
  environmentTexts.insert(environmentTexts.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (auto& text : environmentTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, options.standardInput.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, options.standardOutput.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (options.standardError) {
    posix_spawn_file_actions_addopen(&actions, 2, options.standardError->c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  } else {
    // Without its own file, standard error shares standard output's open file, so both streams
    // append to one file in the order they are written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t child = -1;
  const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The actions are destroyed before the error check, so they are freed whether or not the start
  // failed.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program.string());
  return child;
}

bool HasExited(pid_t child, int* status) {
  int ignored = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and -1 on error, so only a reaped child
  // yields true.
  return waitpid(child, status != nullptr ? status : &ignored, WNOHANG) == child;
}

std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds limit) {
  int status = 0;
  // WaitUntil keeps polling HasExited, which fills status through the reference once the child is
  // reaped.
  if (WaitUntil([&] { return HasExited(child, &status); }, limit)) return status;
  KillAndReap(child);
  return std::nullopt;
}

ChildGuard::~ChildGuard() {
  // Release sets -1, so a released guard does nothing.
  if (child_ <= 0) return;
  int status = 0;
  // Only a child that is still running is killed: a pid that was reaped
  // elsewhere may belong to another process by now.
  if (waitpid(child_, &status, WNOHANG) == 0) KillAndReap(child_);
}

}  // namespace brelt_test
