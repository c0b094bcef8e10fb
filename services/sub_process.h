// Runs an external console program (the archiver, curl) as a hidden child:
// its standard output goes to "curl_cache.txt" and its standard error to
// "my_error_log.txt", both in a private temporary folder of that launch (so
// that launches running side by side never read or empty each other's
// output), removed with the SubProcess. Its working folder is the program's
// own folder unless the caller names one. A program that cannot be started
// is reported in a box and never waited for. The program runs in a UTF-8
// locale, whatever the user's: its arguments and the names it reads and
// writes are UTF-8 bytes, and a program in a Latin-1 locale would take them
// for Latin-1 (7-Zip unpacks "café.txt" under a Latin-1 name and packs it as
// "cafÃ©.txt"; curl looks up another host for "bücher.example", and in the
// plain C locale refuses the address).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/private_temp_folder.h"
#include "services/message_utils.h"

namespace bx {

inline constexpr const char kChildOutputFile[] = "curl_cache.txt";
inline constexpr const char kChildErrorFile[] = "my_error_log.txt";

class SubProcess : public virtual MessageUtils {
 public:
  // Arguments reach the program one by one, exactly as given, except that an
  // empty one does not reach it at all: the command line of a launch gives an
  // empty argument only its blank, so a child never sees one (a number in the
  // page's list for "KVCurl" is such an argument). An empty `working_folder`
  // is the program's own folder.
  SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& working_folder = {});

  // Starts the program once and returns without waiting. True when the child
  // runs; false after a failure to start, shown in a box with the caption
  // "SubProcess Utils System Error : " (so is a passed file that cannot be
  // opened). A failure to create the output folder
  // or files is not caught: platform::OutputFileError reaches the caller.
  // Each call has output files of its own; those of an earlier call go.
  bool Start();

  // Hands `file` to the child of each later Start, open for reading, under
  // the name PassedFileName(): an argument that names a file so reaches the
  // program without the characters of the file's own path.
  void PassFile(const std::filesystem::path& file) { passed_file_ = file; }

  // The child of the last successful Start; pass it to WaitForExit.
  platform::ChildProcess& process() { return process_; }

  // The files of the last Start that hold the child's standard output and
  // error; empty before the first Start.
  std::string OutputFile() const;
  std::string ErrorFile() const;

 private:
  platform::ChildProcess process_;
  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  std::filesystem::path working_folder_;
  std::filesystem::path passed_file_;
  std::optional<platform::PrivateTempFolder> output_folder_;
};

// A helper program of the system ("7za", "curl"): its path in the program
// folder when something lies there, else the bare name.
std::filesystem::path HelperProgramPath(const std::string& base_name);

// The name under which a child finds the file passed to it (PassFile).
std::string PassedFileName();

// Waits without time limit for the child and returns its exit code. Throws
// std::system_error when there is no child to wait for or the wait fails.
uint32_t WaitForExit(platform::ChildProcess& process);

}  // namespace bx
