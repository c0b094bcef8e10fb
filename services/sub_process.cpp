// Child programs of the native functions, on the platform's child processes.
#include "services/sub_process.h"

#include <algorithm>
#include <iterator>

#include "platform/executable_name.h"
#include "services/app_paths.h"

namespace bx {
namespace {

// A UTF-8 locale that every system has.
const char kChildLocale[] = "C.UTF-8";

}  // namespace

SubProcess::SubProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_folder)
    : program_(program),
      arguments_(arguments),
      working_folder_(working_folder.empty() ? program.parent_path() : working_folder) {}

std::string SubProcess::OutputFile() const {
  return output_folder_ ? output_folder_->File(kChildOutputFile) : std::string();
}

std::string SubProcess::ErrorFile() const {
  return output_folder_ ? output_folder_->File(kChildErrorFile) : std::string();
}

bool SubProcess::Start() {
  // emplace destroys the folder of any earlier Start before making a new one, so the file names
  // that OutputFile and ErrorFile gave before then name files that are gone.
  output_folder_.emplace("brelt-child");
  platform::ChildLaunch launch;
  launch.program = program_.string();
  // copy_if keeps the order of the non-empty arguments, so {"-y", "", "x"} reaches the child as
  // {"-y", "x"}.
  std::copy_if(arguments_.begin(), arguments_.end(), std::back_inserter(launch.arguments),
               [](const std::string& argument) { return !argument.empty(); });
  launch.working_folder = working_folder_.string();
  launch.standard_output_file = OutputFile();
  launch.standard_error_file = ErrorFile();
  launch.passed_file = passed_file_.string();
  // LC_ALL set to C.UTF-8 gives the child a UTF-8 locale, whatever locale this process has.
  launch.environment = {std::string("LC_ALL=") + kChildLocale};
  try {
    process_ = platform::ChildProcess::Start(launch);
    return true;
  } catch (const platform::OutputFileError&) {
    // This handler comes before the general one, so an output-file failure is never shown in a box
    // here; it goes up to the caller.
    throw;  // the caller's own handler reports it
  } catch (const std::exception& e) {
    ShowMessage(e.what(), kSubProcessCaption);
    return false;
  }
}

std::filesystem::path HelperProgramPath(const std::string& base_name) {
  const std::string name = platform::ExecutableName(base_name);
  const std::filesystem::path candidate = AppPaths::GetInstance()->programFolder / name;
  std::error_code error;
  // An error while checking counts as absent, and the bare name is returned instead.
  if (std::filesystem::exists(candidate, error)) return candidate;
  return name;
}

std::string PassedFileName() { return platform::kPassedFileInChild; }

uint32_t WaitForExit(platform::ChildProcess& process) {
  return static_cast<uint32_t>(process.Wait());
}

}  // namespace bx
