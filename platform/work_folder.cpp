// Work folders locked while they are used, and the removal of those that
// killed runs left behind, through the locks of the target folder.
#include "platform/work_folder.h"

#include "platform/target_folder.h"

namespace platform {

namespace fs = std::filesystem;

WorkFolder::WorkFolder(const fs::path& folder, const std::string& left_prefix) : path_(folder) {
  fs::create_directories(folder.parent_path());
  const TargetFolder parent(folder.parent_path());
  try {
    parent.RemoveLeftovers([&](const std::string& name) { return name.rfind(left_prefix, 0) == 0; });
  } catch (const fs::filesystem_error&) {
    // Deliberately quiet: this run's work goes on, and what stays is tried
    // again by the next work folder.
  }
  lock_ = parent.CreateWorkFolder(folder.filename().string());
}

}  // namespace platform
