// Stands in for CreateProcessW (hidden, with redirected standard handles) and
// for starting the updater or the product on their own. Start-up errors of a
// child travel back through a pipe that closes on a successful exec.
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>

namespace platform {
namespace {

[[noreturn]] void ThrowSystemError(int code) {
  throw std::system_error(code, std::system_category());
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void release() { fd_ = -1; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The descriptor at which a child finds the passed file of its launch.
constexpr int kPassedFileDescriptor = 3;

// A descriptor of ours at the number of a standard stream (which this
// process had closed) or of the passed file, moved above them: the child's
// descriptors are put in place one by one, and the first would replace the
// file that waits at its number for another. -1 (with errno) when it cannot
// be moved.
int AboveChildDescriptors(int fd) {
  if (fd < 0 || fd > kPassedFileDescriptor) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kPassedFileDescriptor + 1);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

// `mode`: O_TRUNC to start the file anew, O_APPEND to add to it.
int OpenOutputFile(const std::string& path, int mode = O_TRUNC) {
  int fd = AboveChildDescriptors(open(path.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0644));
  if (fd < 0) {
    throw OutputFileError("failed opening file: " + path + ": " + std::strerror(errno));
  }
  return fd;
}

// The passed file of a launch, or -1 for none. Only a regular file passes:
// opening a FIFO would wait for a writer for ever (so would the child that
// opened it), and a device or a folder is no file to read.
int OpenPassedFile(const std::string& path) {
  if (path.empty()) return -1;
  Descriptor file(AboveChildDescriptors(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
  if (file.get() < 0) ThrowSystemError(errno);
  struct stat status {};
  if (fstat(file.get(), &status) != 0) ThrowSystemError(errno);
  if (!S_ISREG(status.st_mode)) {
    throw std::system_error(EINVAL, std::system_category(), "not a regular file: " + path);
  }
  const int fd = file.get();
  file.release();
  return fd;
}

// Standard input of a child: at end of input from the start.
int OpenEmptyInput() {
  int fd = AboveChildDescriptors(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (fd < 0) ThrowSystemError(errno);
  return fd;
}

// `argv` with its program found as FindProgram finds it: exec would take a
// bare name as a path relative to the working folder.
std::vector<std::string> WithProgramFound(std::vector<std::string> argv) {
  if (argv.empty()) ThrowSystemError(EINVAL);
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) ThrowSystemError(ENOENT);
  argv[0] = program;
  return argv;
}

// The argument vector as exec wants it; the strings stay owned by `argv`. An
// argument with a NUL byte is refused: it would reach the program cut short.
std::vector<char*> ExecVector(const std::vector<std::string>& argv) {
  std::vector<char*> result;
  for (const std::string& argument : argv) {
    if (argument.find('\0') != std::string::npos) throw std::invalid_argument("an argument holds a NUL byte");
    result.push_back(const_cast<char*>(argument.c_str()));
  }
  result.push_back(nullptr);
  return result;
}

// This process's environment with `overrides` ("NAME=value") in place of
// the variables of their names, as execve wants it; the strings stay owned by
// `overrides` and the environment, which must not change until the exec.
std::vector<char*> EnvironmentVector(const std::vector<std::string>& overrides) {
  std::vector<char*> result;
  auto overridden = [&overrides](const char* entry) {
    const char* equals = std::strchr(entry, '=');
    const size_t length = equals ? static_cast<size_t>(equals - entry) : std::strlen(entry);
    for (const std::string& override : overrides) {
      if (override.size() > length && override.compare(0, length, entry, length) == 0 && override[length] == '=') {
        return true;
      }
    }
    return false;
  };
  for (char** entry = environ; *entry; ++entry) {
    if (!overridden(*entry)) result.push_back(*entry);
  }
  for (const std::string& override : overrides) {
    if (override.find('=') == std::string::npos || override.find('\0') != std::string::npos) {
      throw std::invalid_argument("not an environment entry: " + override);
    }
    result.push_back(const_cast<char*>(override.c_str()));
  }
  result.push_back(nullptr);
  return result;
}

// Reports start-up failures of a freshly forked child to its parent and ends.
// Only async-signal-safe calls from here on.
[[noreturn]] void FailInChild(int report_fd) {
  int code = errno;
  ssize_t ignored = write(report_fd, &code, sizeof code);
  (void)ignored;  // the parent then sees end of file and reports a failed start
  _exit(127);
}

// Puts `fd` in place of `target`, to stay open across exec.
bool Redirect(int fd, int target) {
  if (fd < 0) return true;
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, target) >= 0;
}

// In the child between fork and exec: standard streams, signals, folder, exec.
[[noreturn]] void ExecInChild(char* const* argv, char* const* envp, const char* folder, int input_fd,
                              int output_fd, int error_fd, int report_fd, int passed_fd = -1) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, nullptr);

  if (!Redirect(input_fd, STDIN_FILENO) || !Redirect(output_fd, STDOUT_FILENO) ||
      !Redirect(error_fd, STDERR_FILENO) || !Redirect(passed_fd, kPassedFileDescriptor)) {
    FailInChild(report_fd);
  }
  if (folder && *folder && chdir(folder) != 0) FailInChild(report_fd);
  execve(argv[0], argv, envp);
  FailInChild(report_fd);
}

// Reads the child's start-up report: 0 when exec succeeded, else its errno.
int ReadStartReport(int report_fd) {
  int code = 0;
  ssize_t got;
  do {
    got = read(report_fd, &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof code) ? code : 0;
}

void WaitForPid(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) ThrowSystemError(errno);
  }
}

// The pipe of the start-up report; both ends close on exec.
struct ReportPipe {
  ReportPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) ThrowSystemError(errno);
    read_end.reset(AboveChildDescriptors(fds[0]));
    write_end.reset(AboveChildDescriptors(fds[1]));
    if (read_end.get() < 0 || write_end.get() < 0) ThrowSystemError(errno);
  }
  Descriptor read_end;
  Descriptor write_end;
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
  if (pid_ <= 0) return;
  // Nobody waits for this child any more; reap it when it ends.
  pid_t pid = pid_;
  pid_ = -1;
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The search path of a process without PATH, as exec and a shell take it.
std::string DefaultSearchPath() {
  const size_t size = confstr(_CS_PATH, nullptr, 0);
  std::string path(size, '\0');
  if (size == 0 || confstr(_CS_PATH, path.data(), size) == 0) return "/bin:/usr/bin";
  path.resize(size - 1);
  return path;
}

std::vector<std::string> SearchFolders() {
  const char* path = std::getenv("PATH");
  std::istringstream elements(path ? path : DefaultSearchPath());
  std::vector<std::string> folders;
  for (std::string folder; std::getline(elements, folder, ':');) {
    if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
  }
  return folders;
}

std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  for (const std::string& folder : SearchFolders()) {
    const std::string candidate = folder + "/" + name;
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

ChildProcess ChildProcess::Start(const ChildLaunch& launch) {
  Descriptor output(OpenOutputFile(launch.standard_output_file));
  Descriptor errors(OpenOutputFile(launch.standard_error_file));
  Descriptor input(OpenEmptyInput());
  Descriptor passed(OpenPassedFile(launch.passed_file));

  std::vector<std::string> argv{launch.program};
  argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
  argv = WithProgramFound(std::move(argv));
  std::vector<char*> exec_argv = ExecVector(argv);
  std::vector<char*> exec_envp = EnvironmentVector(launch.environment);
  ReportPipe report;

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) ThrowSystemError(errno);
  if (pid == 0) {
    // The child ends with the thread that started it (which waits for it):
    // a curl fetching from a server that never stops must not outlive brelt.
    // A parent already gone before the request took hold ends it here.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) FailInChild(report.write_end.get());
    ExecInChild(exec_argv.data(), exec_envp.data(), launch.working_folder.c_str(), input.get(), output.get(),
                errors.get(), report.write_end.get(), passed.get());
  }
  report.write_end.reset();
  if (int code = ReadStartReport(report.read_end.get())) {
    int status;
    WaitForPid(pid, &status);
    ThrowSystemError(code);
  }
  return ChildProcess(pid);
}

int ChildProcess::Wait() {
  if (pid_ <= 0) ThrowSystemError(ECHILD);
  int status = 0;
  WaitForPid(pid_, &status);
  pid_ = -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void StartDetached(const std::vector<std::string>& argv, const std::string& working_folder,
                   const std::string& output_log) {
  const std::vector<std::string> found = WithProgramFound(argv);
  Descriptor input(OpenEmptyInput());
  Descriptor output(output_log.empty() ? -1 : OpenOutputFile(output_log, O_APPEND));
  std::vector<char*> exec_argv = ExecVector(found);
  ReportPipe report;

  pid_t middle = fork();
  if (middle < 0) ThrowSystemError(errno);
  if (middle == 0) {
    // The middle process leads a new session and ends at once, so the program
    // is adopted by init and this process never has to reap it.
    if (setsid() < 0) FailInChild(report.write_end.get());
    pid_t program = fork();
    if (program < 0) FailInChild(report.write_end.get());
    if (program == 0) {
      ExecInChild(exec_argv.data(), environ, working_folder.c_str(), input.get(), output.get(), output.get(),
                  report.write_end.get());
    }
    _exit(0);
  }
  report.write_end.reset();
  int status;
  WaitForPid(middle, &status);
  if (int code = ReadStartReport(report.read_end.get())) ThrowSystemError(code);
}

}  // namespace platform
