// The program's own location, for the browser, its renderers and the updater.
#include "services/app_paths.h"


namespace fs = std::filesystem;

namespace {

bool IsSymlink(const fs::path& path) {
  std::error_code error;  // a path without status counts as no link
  return fs::is_symlink(path, error);
}

// A relative target is relative to the folder that holds the link; that
// folder is already free of links, so its ".." steps may be taken lexically.
fs::path LinkTarget(const fs::path& link) {
  fs::path target = fs::read_symlink(link);
  if (target.is_absolute()) return target;
  return (link.parent_path() / target).lexically_normal();
}

// The current folder, or empty when it has none (it was removed after the
// start): the start folder is kept but read by nobody, so that is no reason to
// stop the program.
fs::path CurrentFolderIfAny() {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  return error ? fs::path() : NormalizePath(folder);
}

}  // namespace

AppPaths::AppPaths() : startFolder(CurrentFolderIfAny()) {}

AppPaths* AppPaths::GetInstance() {
  static AppPaths instance;
  return &instance;
}

void AppPaths::SetRoot(const std::string& program_path_text) {
  AppPaths* paths = GetInstance();
  const fs::path full = fs::absolute(fs::path(program_path_text));
  paths->programPath = full.string();
  paths->programFolder = NormalizePath(full).parent_path();
}

fs::path NormalizePath(const fs::path& path) {
  fs::path result;
  for (const fs::path& element : path) {
    if (element == "..") {
      if (IsSymlink(result)) {
        result = LinkTarget(result) / "..";
      } else if (!result.empty() && result.filename() == "..") {
        result /= "..";
      } else {
        result = result.parent_path();
      }
    } else if (element != "." && !element.empty()) {  // a trailing "/" gives an empty element
      result /= element;
    }
    if (IsSymlink(result)) result = LinkTarget(result);
  }
  return result;
}
