// Folders that receive files under side names, and the side names themselves.
#include "updater/target_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace updater {
namespace {

namespace fs = std::filesystem;

// A side name is the prefix, eight lowercase hex digits and the suffix: the counter value 26
// becomes ".update-0000001a.tmp", 20 characters in all.
constexpr char kSidePrefix[] = ".update-";
constexpr char kSideSuffix[] = ".tmp";
constexpr size_t kSideDigits = 8;

int CreateAndOpen(const fs::path& folder) {
  // Missing parent folders are created first, so that a destination in a new folder can be opened;
  // O_DIRECTORY makes the open fail when something other than a folder stands at the path.
  fs::create_directories(folder);
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) ThrowFileError("cannot open the folder", folder);
  return descriptor;
}

}  // namespace

std::string NewSideName() {
  // The counter is atomic, so threads staging at once within one process never draw the same
  // number.
  static std::atomic<unsigned> next{0};
  char digits[kSideDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", next++);
  return kSidePrefix + std::string(digits) + kSideSuffix;
}

bool IsSideName(const std::string& name) {
  const size_t prefix = std::strlen(kSidePrefix);
  const size_t suffix = std::strlen(kSideSuffix);
  if (name.size() != prefix + kSideDigits + suffix || name.compare(0, prefix, kSidePrefix) != 0 ||
      name.compare(prefix + kSideDigits, suffix, kSideSuffix) != 0)
    return false;
  for (size_t i = prefix; i < prefix + kSideDigits; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// The device and inode identify the folder whichever path named it.
TargetFolder::TargetFolder(const fs::path& folder) : path_(folder), descriptor_(CreateAndOpen(folder)) {
  struct stat status {};
  if (fstat(descriptor_.get(), &status) != 0) ThrowFileError("cannot read the folder", folder);
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

void TargetFolder::RemoveLeftSideFiles() const {
  // The listing gets a descriptor of its own: closedir closes it.
  const int listed = fcntl(descriptor_.get(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    if (listed >= 0) close(listed);
    ThrowFileError("cannot list the folder", path_);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, closedir);
  // errno is cleared before each readdir, since readdir returns null both at the end and on
  // failure; only a nonzero errno after the loop means the listing failed.
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    // ENOENT is passed over: the file is already gone, for example because another process cleared
    // the same folder.
    if (IsSideName(entry->d_name) && unlinkat(descriptor_.get(), entry->d_name, 0) != 0 && errno != ENOENT) {
      ThrowFileError("cannot remove a side file left by an interrupted update", path_ / entry->d_name);
    }
    errno = 0;
  }
  if (errno != 0) ThrowFileError("cannot list the folder", path_);
}

}  // namespace updater
