// Work folders locked while they are used, and the removal of those that
// killed runs left behind.
#include "platform/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

UniqueFd OpenFolder(const fs::path& folder) {
  UniqueFd descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!descriptor) ThrowFileError("cannot open the folder", folder);
  return descriptor;
}

// A folder whose lock can be taken has no owner: its run was killed. The
// lock is kept until the folder is gone.
void RemoveIfLeft(const fs::path& folder) {
  const UniqueFd descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!descriptor || flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) return;
  std::error_code error;  // deliberately quiet: what stays is tried again by the next work folder
  fs::remove_all(folder, error);
}

}  // namespace

WorkFolder::WorkFolder(const fs::path& folder, const std::string& left_prefix) : path_(folder) {
  const fs::path parent = folder.parent_path();
  fs::create_directories(parent);
  // Creating and locking a new folder is one step for the removal, which
  // would otherwise take a folder made but not yet locked for a left one.
  const UniqueFd parent_lock = OpenFolder(parent);
  if (flock(parent_lock.get(), LOCK_EX) != 0) ThrowFileError("cannot lock", parent);
  for (const fs::directory_entry& entry : fs::directory_iterator(parent)) {
    if (entry.path().filename().string().rfind(left_prefix, 0) == 0) RemoveIfLeft(entry.path());
  }
  if (mkdir(folder.c_str(), 0777) != 0) ThrowFileError("cannot create the folder", folder);
  lock_ = OpenFolder(folder);
  if (flock(lock_.get(), LOCK_EX) != 0) ThrowFileError("cannot lock", folder);
}

}  // namespace platform
