// Starting child programs for tests and benchmarks (see child_program.h).
// Everything the child needs is made before the fork; between fork and exec
// the child only moves descriptors, and a failed start travels back to the
// parent through a pipe that closes on a successful exec.
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/wait_until.h"

extern char** environ;

namespace brelt_test {
namespace {

// The descriptors the parent opens for one start, closed when the start is over.
class StartDescriptors {
 public:
  StartDescriptors() = default;
  StartDescriptors(const StartDescriptors&) = delete;
  StartDescriptors& operator=(const StartDescriptors&) = delete;
  ~StartDescriptors() {
    for (int fd : fds_) close(fd);
  }
  int Keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void CloseNow(int fd) {
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    close(fd);
  }

 private:
  std::vector<int> fds_;
};

int OpenOrThrow(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  return fd;
}

// Our environment with the options' entries in place of same-named ones; of
// two entries for one name in the options, the later holds.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
  for (const std::string& added : extra) {
    const std::string name = added.substr(0, added.find('=') + 1);
    result.erase(std::remove_if(result.begin(), result.end(),
                                [&](const std::string& text) { return text.compare(0, name.size(), name) == 0; }),
                 result.end());
    result.push_back(added);
  }
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void ReportAndExit(int report_fd) {
  const int code = errno;
  ssize_t ignored = write(report_fd, &code, sizeof code);
  (void)ignored;  // the parent then sees end of input and reports a failed start
  _exit(127);
}

void KillAndReap(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

ChildProgram::ChildProgram(const ChildOptions& options)
    : own_process_group_(options.own_process_group), stop_signal_(options.stop_signal) {
  std::vector<std::string> argument_texts{options.program.string()};
  argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment_texts = ChildEnvironment(options.environment);
  std::vector<char*> argv = Pointers(argument_texts);
  std::vector<char*> envp = Pointers(environment_texts);
  const bool search_path = options.program.string().find('/') == std::string::npos;
  const char* folder = options.working_folder.empty() ? nullptr : options.working_folder.c_str();

  const int output_mode = O_WRONLY | O_CREAT | (options.append_output ? O_APPEND : O_TRUNC);
  StartDescriptors descriptors;
  const int input = descriptors.Keep(OpenOrThrow(options.standard_input, O_RDONLY));
  const int output = descriptors.Keep(OpenOrThrow(options.standard_output, output_mode));
  const int error = options.standard_error ? descriptors.Keep(OpenOrThrow(*options.standard_error, output_mode)) : output;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  descriptors.Keep(report[0]);
  descriptors.Keep(report[1]);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (options.own_process_group) setpgid(0, 0);
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(error, STDERR_FILENO) < 0) {
      ReportAndExit(report[1]);
    }
    for (int fd : options.handed_down) {
      if (fcntl(fd, F_SETFD, 0) != 0) ReportAndExit(report[1]);
    }
    if (folder != nullptr && chdir(folder) != 0) ReportAndExit(report[1]);
    if (search_path) {
      execvpe(argv[0], argv.data(), envp.data());
    } else {
      execve(argv[0], argv.data(), envp.data());
    }
    ReportAndExit(report[1]);
  }
  // Set on both sides, so that the group exists before either goes on.
  if (options.own_process_group) setpgid(pid_, pid_);
  descriptors.CloseNow(report[1]);  // from here on, only the child holds the write end
  int code = 0;
  ssize_t got;
  do {
    got = read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof code)) {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("cannot start " + options.program.string() + ": " + std::strerror(code));
  }
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept { *this = std::move(other); }

ChildProgram& ChildProgram::operator=(ChildProgram&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    own_process_group_ = other.own_process_group_;
    stop_signal_ = other.stop_signal_;
    other.pid_ = -1;
  }
  return *this;
}

bool ChildProgram::HasExited(int* status) {
  if (pid_ <= 0) return true;
  if (!reaped_) reaped_ = brelt_test::HasExited(pid_, status);
  return reaped_;
}

std::optional<int> ChildProgram::WaitForExit(std::chrono::milliseconds limit) {
  int status = 0;
  if (WaitUntil([&] { return HasExited(&status); }, limit)) return status;
  Stop();
  return std::nullopt;
}

void ChildProgram::Stop() {
  if (pid_ <= 0) return;
  if (own_process_group_) {
    kill(-pid_, stop_signal_);  // the helpers the child started end with it
    if (!reaped_) waitpid(pid_, nullptr, 0);
  } else if (!reaped_ && waitpid(pid_, nullptr, WNOHANG) == 0) {
    // Only a child that still runs is signalled: a pid that was reaped
    // elsewhere may belong to another process by now.
    kill(pid_, stop_signal_);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool HasExited(pid_t child, int* status) {
  int ignored = 0;
  return waitpid(child, status != nullptr ? status : &ignored, WNOHANG) == child;
}

std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds limit) {
  int status = 0;
  if (WaitUntil([&] { return HasExited(child, &status); }, limit)) return status;
  KillAndReap(child);
  return std::nullopt;
}

}  // namespace brelt_test
