// Child programs of the native functions, on the platform's child processes.
#include "services/sub_process.h"

namespace bx {

SubProcess::SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    : SubProcess(program, arguments, kChildOutputFile, kChildErrorFile) {}

SubProcess::SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::string& outputFile, const std::string& errorFile)
    : program_(program), arguments_(arguments), outputFile_(outputFile), errorFile_(errorFile) {}

bool SubProcess::Start() {
  platform::ChildLaunch launch;
  launch.program = program_.string();
  launch.arguments = arguments_;
  launch.workingFolder = program_.parent_path().string();
  launch.standardOutputFile = outputFile_;
  launch.standardErrorFile = errorFile_;
  try {
    process_ = platform::ChildProcess::Start(launch);
    return true;
  } catch (const platform::OutputFileError&) {
    throw;  // the caller's own handler reports it
  } catch (const std::exception& e) {
    ShowMessage(e.what(), kSubProcessCaption);
    return false;
  }
}

uint32_t WaitForExit(platform::ChildProcess& process) {
  return static_cast<uint32_t>(process.Wait());
}

}  // namespace bx
