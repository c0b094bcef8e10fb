// Runs an external console program (the archiver, curl) as a hidden child:
// its standard output goes to "curl_cache.txt" and its standard error to
// "my_error_log.txt" in the current folder, both created anew at each launch,
// and its working folder is the program's own folder. A program that cannot
// be started is reported in a box and never waited for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "services/message_utils.h"

namespace bx {

inline constexpr const char kChildOutputFile[] = "curl_cache.txt";
inline constexpr const char kChildErrorFile[] = "my_error_log.txt";

class SubProcess : public virtual MessageUtils {
 public:
  // Arguments reach the program one by one, exactly as given.
  SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  // The same with other files for the child's standard output and error.
  SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::string& outputFile, const std::string& errorFile);

  // Starts the program once and returns without waiting. True when the child
  // runs; false after a failure to start, shown in a box with the caption
  // "SubProcess Utils System Error : ". A failure to create an output file is
  // not caught: platform::OutputFileError reaches the caller.
  bool Start();

  // The child of the last successful Start; pass it to WaitForExit.
  platform::ChildProcess& process() { return process_; }

 private:
  platform::ChildProcess process_;
  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  std::string outputFile_;
  std::string errorFile_;
};

// Waits without time limit for the child and returns its exit code. Throws
// std::system_error when there is no child to wait for or the wait fails.
uint32_t WaitForExit(platform::ChildProcess& process);

}  // namespace bx
