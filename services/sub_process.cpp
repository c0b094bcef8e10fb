// Child programs of the native functions, on the platform's child processes.
#include "services/sub_process.h"

#include <boost/filesystem/path.hpp>

#include "services/path_encoding.h"

namespace bx {

SubProcess::SubProcess(const std::wstring& program, const std::vector<std::wstring>& arguments)
    : SubProcess(program, arguments, kChildOutputFile, kChildErrorFile) {}

SubProcess::SubProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                       const std::string& outputFile, const std::string& errorFile)
    : program_(program), arguments_(arguments), outputFile_(outputFile), errorFile_(errorFile) {}

bool SubProcess::Start() {
  platform::ChildLaunch launch;
  launch.program = ToUtf8(program_);
  for (const std::wstring& argument : arguments_) launch.arguments.push_back(ToUtf8(argument));
  launch.workingFolder = boost::filesystem::path(launch.program).parent_path().string();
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
