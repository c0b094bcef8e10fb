// The running executable (/proc/self/exe) and detached launches.
#include "engine/browser/process_launch.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/child_process.h"

// Only PK_FILE_EXE is known. It resolves the /proc/self/exe link, and a failed read returns false
// and leaves `path` untouched.
bool CefGetPath(PathKey key, CefString& path) {
  if (key != PK_FILE_EXE) return false;
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  path = executable.string();
  return true;
}

bool CefLaunchProcess(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line) return false;
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  // StartDetached takes std::string, so each argument is converted, with the program first as
  // GetArgv returns it.
  std::vector<std::string> arguments(argv.begin(), argv.end());
  try {
    // A failed start is reported as std::system_error, which is caught below; any other exception
    // passes through to the caller.
    platform::StartDetached(arguments, std::string());
    return true;
  } catch (const std::system_error& error) {
    std::cerr << command_line->GetProgram().ToString() << " did not start: " << error.what() << std::endl;
    return false;
  }
}
