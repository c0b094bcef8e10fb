// The process walk: one snapshot of the running processes with their program
// names, and opening a process (of any parent, not only our children) to wait
// for its end or to terminate it. Stands in for the Win32 Toolhelp process
// snapshot, OpenProcess with SYNCHRONIZE and PROCESS_TERMINATE,
// WaitForSingleObjectEx without a time limit and TerminateProcess; it is built
// on /proc and pidfds. Terminating is SIGKILL, so there is no exit code to give.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Names a folder; when set, a snapshot lists only processes whose program file
// lies below it. Tests set it so that parallel runs never see (and never wait
// for or terminate) one another's programs.
inline constexpr const char kProcessWalkFolderVariable[] = "BRELT_PROCESS_WALK_FOLDER";

struct RunningProcess {
  int id = 0;
  std::string name;                  // the program file's name, without folder
  std::filesystem::path executable;  // the program file's full path
};

// The processes running now, in ascending id order. A process whose program
// file cannot be read (a kernel thread, or a process that is ending) is left out.
std::vector<RunningProcess> SnapshotProcesses();

// A process opened with the right to wait for it and to terminate it.
class OpenedProcess {
 public:
  // Opens the process with this id. Empty when it has ended or when this
  // process may not signal it (for example one of another user).
  static std::optional<OpenedProcess> Open(int id);
  // Opens the process of a snapshot, as above, and only while its id still
  // names that program: an id passes to a new process once its own has ended.
  static std::optional<OpenedProcess> Open(const RunningProcess& seen);

  OpenedProcess(OpenedProcess&& other) noexcept;
  OpenedProcess& operator=(OpenedProcess&& other) noexcept;
  OpenedProcess(const OpenedProcess&) = delete;
  OpenedProcess& operator=(const OpenedProcess&) = delete;
  ~OpenedProcess();

  // Waits without a time limit until the process has ended. False when the
  // wait itself failed.
  bool WaitForEnd();

  // Ends the process at once and waits until it has ended. False when it
  // could not be signalled.
  bool Terminate();

 private:
  explicit OpenedProcess(int descriptor) : descriptor_(descriptor) {}
  void Close();

  int descriptor_ = -1;
};

}  // namespace platform
