// The process walk on Linux: /proc lists the processes and names their program
// files; a pidfd opens a process that need not be our child, so that we can
// wait for its end (poll) and terminate it (pidfd_send_signal).
#include "platform/process_walk.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

int PidfdOpen(int id) { return static_cast<int>(syscall(SYS_pidfd_open, id, 0)); }

int PidfdSendSignal(int descriptor, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0));
}

std::optional<int> ProcessIdOf(const std::string& entry_name) {
  if (entry_name.empty() ||
      !std::all_of(entry_name.begin(), entry_name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::atoi(entry_name.c_str());
}

// The kernel marks the program file of a process whose file was replaced or
// removed since it started; the process still bears the file's name.
fs::path WithoutDeletedMark(const fs::path& executable) {
  static const std::string kMark = " (deleted)";
  std::string text = executable.native();
  if (text.size() > kMark.size() && text.compare(text.size() - kMark.size(), kMark.size(), kMark) == 0) {
    text.resize(text.size() - kMark.size());
  }
  return text;
}

std::optional<fs::path> ProgramFileOf(int id) {
  std::error_code error;
  const fs::path link = fs::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
  if (error) return std::nullopt;
  return WithoutDeletedMark(link);
}

bool LiesBelow(const fs::path& file, const fs::path& folder) {
  const auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return mismatch.first == folder.end() ||
         (std::next(mismatch.first) == folder.end() && mismatch.first->empty());
}

std::optional<fs::path> WalkFolderFromEnvironment() {
  const char* folder = std::getenv(kProcessWalkFolderVariable);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(folder, error);
  return error ? fs::path(folder) : canonical;
}

}  // namespace

std::vector<RunningProcess> SnapshotProcesses() {
  const std::optional<fs::path> only_below = WalkFolderFromEnvironment();
  std::vector<RunningProcess> processes;
  // A process table that cannot be read (or stops being readable) gives the
  // processes found so far, as a snapshot that cannot be taken gives none.
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::optional<int> id = ProcessIdOf(it->path().filename().native());
    if (!id) continue;
    const std::optional<fs::path> executable = ProgramFileOf(*id);
    if (!executable) continue;
    if (only_below && !LiesBelow(*executable, *only_below)) continue;
    processes.push_back({*id, executable->filename().native(), *executable});
  }
  std::sort(processes.begin(), processes.end(),
            [](const RunningProcess& a, const RunningProcess& b) { return a.id < b.id; });
  return processes;
}

std::optional<OpenedProcess> OpenedProcess::Open(int id) {
  const int descriptor = PidfdOpen(id);
  if (descriptor < 0) return std::nullopt;
  OpenedProcess process(descriptor);
  // Signal 0 only asks whether we may signal the process: the right to terminate it.
  if (PidfdSendSignal(descriptor, 0) != 0) return std::nullopt;
  return process;
}

std::optional<OpenedProcess> OpenedProcess::Open(const RunningProcess& seen) {
  std::optional<OpenedProcess> process = Open(seen.id);
  if (!process) return std::nullopt;
  // The name is read after the process was opened, and the opened process
  // must still be there once it is read: then the id named it when it was
  // read. One that has ended meanwhile has no program file left to read, and
  // its end is waited for at once, as before.
  const std::optional<fs::path> program = ProgramFileOf(seen.id);
  if ((program && *program != seen.executable) || PidfdSendSignal(process->descriptor_, 0) != 0) return std::nullopt;
  return process;
}

OpenedProcess::OpenedProcess(OpenedProcess&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

OpenedProcess& OpenedProcess::operator=(OpenedProcess&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

OpenedProcess::~OpenedProcess() { Close(); }

void OpenedProcess::Close() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
}

bool OpenedProcess::WaitForEnd() {
  // A pidfd becomes readable once its process has ended.
  pollfd watch{descriptor_, POLLIN, 0};
  for (;;) {
    const int ready = poll(&watch, 1, -1);
    if (ready > 0) return (watch.revents & (POLLIN | POLLHUP)) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool OpenedProcess::Terminate() {
  if (PidfdSendSignal(descriptor_, SIGKILL) != 0) {
    // A process that ended meanwhile needs no terminating.
    return errno == ESRCH;
  }
  return WaitForEnd();
}

}  // namespace platform
