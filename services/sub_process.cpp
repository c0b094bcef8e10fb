// Child programs of the native functions, on the platform's child processes.
#include "services/sub_process.h"

#include "platform/executable_name.h"
#include "services/app_paths.h"

namespace bx {

SubProcess::SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    : program_(program), arguments_(arguments) {}

std::string SubProcess::OutputFile() const {
  return outputFolder_ ? outputFolder_->File(kChildOutputFile) : std::string();
}

std::string SubProcess::ErrorFile() const {
  return outputFolder_ ? outputFolder_->File(kChildErrorFile) : std::string();
}

bool SubProcess::Start() {
  outputFolder_.emplace("brelt-child");
  platform::ChildLaunch launch;
  launch.program = program_.string();
  launch.arguments = arguments_;
  launch.workingFolder = program_.parent_path().string();
  launch.standardOutputFile = OutputFile();
  launch.standardErrorFile = ErrorFile();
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

std::filesystem::path HelperProgramPath(const std::string& baseName) {
  const std::string name = platform::ExecutableName(baseName);
  const std::filesystem::path candidate = AppPaths::GetInstance()->programFolder / name;
  std::error_code error;
  if (std::filesystem::exists(candidate, error)) return candidate;
  return name;
}

uint32_t WaitForExit(platform::ChildProcess& process) {
  return static_cast<uint32_t>(process.Wait());
}

}  // namespace bx
