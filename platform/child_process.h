// Child programs: the stand-in for CreateProcessW with redirected standard
// handles and a hidden window. A program gets its arguments as a vector (no
// shell ever parses them), its standard input at end of input, its standard
// output and error in two files, and a working folder.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct ChildLaunch {
  std::string program;                 // a path, or a bare name found as FindProgram finds it
  std::vector<std::string> arguments;  // after the program name
  std::string working_folder;          // empty: the current folder
  std::string standard_output_file;    // created anew, relative to the current folder
  std::string standard_error_file;     // created anew, relative to the current folder
  // When not empty: opened for reading here and handed to the child, which
  // finds it under kPassedFileInChild. A program that reads "*" and "?" in a
  // path as wildcards (7-Zip) so gets the file itself, whatever its path holds.
  std::string passed_file;
  // Variables the child gets in place of this process's own ("NAME=value"),
  // the rest of the environment as it is.
  std::vector<std::string> environment;
};

// The name under which a child finds the passed file of its launch (its
// descriptor 3).
inline constexpr const char kPassedFileInChild[] = "/proc/self/fd/3";

// An output file of a launch could not be created; nothing was started.
class OutputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that was not waited for keeps running; it is reaped when it ends.
  ~ChildProcess();

  // Creates both output files, then starts the program and returns without
  // waiting. The child is ended (SIGKILL) when the thread that started it
  // ends, and so when this process ends, even by a kill. Throws
  // OutputFileError when a file cannot be created,
  // std::system_error when the passed file cannot be opened,
  // std::invalid_argument when an argument holds a NUL byte, and
  // std::system_error with the system's text (for example "No such file or
  // directory") when the program cannot be started.
  static ChildProcess Start(const ChildLaunch& launch);

  bool valid() const { return pid_ > 0; }

  // Waits without time limit and returns the exit code (128 + the signal's
  // number for a child ended by a signal). Throws std::system_error for a
  // process that was never started or already waited for, or when the wait fails.
  int Wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void Release();

  pid_t pid_ = -1;
};

// The absolute folders of PATH, in order: those that FindProgram looks in.
// Without PATH, those of the system's default search path, as exec takes it.
std::vector<std::string> SearchFolders();

// The program file that `name` stands for: a name with a "/" as it is; a bare
// name as the first executable file of that name in the absolute folders of
// PATH, as a shell finds it. Never one in the current or the working folder
// (an empty or relative entry of PATH is passed over): whoever may write
// there would choose what runs. Empty when there is none.
std::string FindProgram(const std::string& name);

// Starts a program (argv[0], found as FindProgram finds it) in a session of
// its own that outlives this process and is never waited for (and leaves no zombie). Standard input is at end of
// input; standard output and error are this process's, or both appended to
// `output_log` when it is given (the file is created when missing). Throws
// OutputFileError when the log cannot be opened, and std::system_error when
// the program cannot be started.
void StartDetached(const std::vector<std::string>& argv, const std::string& working_folder,
                   const std::string& output_log = "");

}  // namespace platform
