// Child programs of the native functions, on the platform's child processes.
#include "services/sub_process.h"

#include <boost/filesystem/operations.hpp>

#include "platform/executable_name.h"
#include "services/app_paths.h"

#include "services/path_encoding.h"

namespace bx {

SubProcess::SubProcess(const std::wstring& program, const std::vector<std::wstring>& arguments)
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
  launch.program = ToUtf8(program_);
  for (const std::wstring& argument : arguments_) launch.arguments.push_back(ToUtf8(argument));
  launch.workingFolder = boost::filesystem::path(launch.program).parent_path().string();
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

std::wstring HelperProgramPath(const std::string& baseName) {
  const std::string name = platform::ExecutableName(baseName);
  const boost::filesystem::path candidate = WidePath(AppPaths::GetInstance()->programFolder) / name;
  boost::system::error_code error;
  if (boost::filesystem::exists(candidate, error)) return ToWide(candidate.string());
  return ToWide(name);
}

uint32_t WaitForExit(platform::ChildProcess& process) {
  return static_cast<uint32_t>(process.Wait());
}

}  // namespace bx
