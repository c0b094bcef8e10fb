// Looking at every entry below a folder with lstat.
#include "platform/folder_state.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

namespace fs = std::filesystem;

FolderState FolderState::Of(const fs::path& folder, const fs::path& left_out) {
  FolderState state;
  std::error_code error;
  fs::recursive_directory_iterator below(folder, error), end;
  for (; !error && below != end; below.increment(error)) {
    if (below->path() == left_out) continue;
    struct stat status {};
    if (lstat(below->path().c_str(), &status) != 0) {
      state.entries_[below->path().string()] = Entry{0, 0, 0, 0, 0, 0, 0, errno};
      continue;
    }
    state.entries_[below->path().string()] =
        Entry{status.st_mode, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
              status.st_ctim.tv_sec, status.st_ctim.tv_nsec, 0};
  }
  // A listing cut short is recorded too: a folder that vanished meanwhile is a change.
  if (error) state.entries_[std::string()] = Entry{0, 0, 0, 0, 0, 0, 0, error.value()};
  return state;
}

}  // namespace platform
