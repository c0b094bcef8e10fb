// XDG folder variables without relative paths.
#include "platform/xdg_folders.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace platform {
namespace {

const char* const kFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                        "XDG_RUNTIME_DIR"};
const char* const kFolderListVariables[] = {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};

// Only a leading '/' counts as absolute, so an empty value is relative too and its variable is
// dropped.
bool IsAbsolute(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }

void KeepAbsoluteFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value && !IsAbsolute(value)) unsetenv(name);
}

void KeepAbsoluteFolders(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return;
  std::istringstream elements(value);
  std::string kept;
  // Splits at each ':'; empty elements, as in "a::b", go with the relative ones:
  // "/etc/xdg:conf:/opt" keeps "/etc/xdg:/opt".
  for (std::string folder; std::getline(elements, folder, ':');) {
    if (IsAbsolute(folder)) kept += (kept.empty() ? "" : ":") + folder;
  }
  // A list that was all absolute is left untouched; one with nothing absolute left is unset rather
  // than set empty.
  if (kept == value) return;
  if (kept.empty()) {
    unsetenv(name);
  } else {
    setenv(name, kept.c_str(), 1);
  }
}

}  // namespace

void DropRelativeXdgFolders() {
  for (const char* name : kFolderVariables) KeepAbsoluteFolder(name);
  for (const char* name : kFolderListVariables) KeepAbsoluteFolders(name);
}

}  // namespace platform
