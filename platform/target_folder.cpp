// Folders that receive files under side names, and the side names themselves.
#include "platform/target_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "platform/remove_tree.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr char kSidePrefix[] = ".update-";
constexpr char kSideSuffix[] = ".tmp";
constexpr size_t kSideDigits = 8;

int OpenFolder(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) ThrowFileError("cannot open the folder", folder);
  return descriptor;
}

// The numbers of this process's side names run on from a random start, so
// that two processes writing into one folder do not pick the same names, and
// a process knows its own side files from those that a killed run left.
class SideNumbers {
 public:
  SideNumbers() : first_(std::random_device()()), next_(first_) {}
  uint32_t Take() { return next_++; }
  bool Taken(uint32_t number) const { return number - first_ < next_.load() - first_; }

 private:
  const uint32_t first_;
  std::atomic<uint32_t> next_;
};

SideNumbers& Numbers() {
  static SideNumbers numbers;
  return numbers;
}

uint32_t NumberOf(const std::string& side_name) {
  return static_cast<uint32_t>(std::stoul(side_name.substr(std::strlen(kSidePrefix), kSideDigits), nullptr, 16));
}

// Holds a flock on a descriptor for its lifetime. With LOCK_NB, a lock that
// another holds is not taken, and taken() says so.
class Flock {
 public:
  Flock(int descriptor, int operation, const fs::path& path) : descriptor_(descriptor) {
    if (flock(descriptor_, operation) == 0) return;
    if ((operation & LOCK_NB) == 0 || errno != EWOULDBLOCK) ThrowFileError("cannot lock", path);
    descriptor_ = -1;
  }
  ~Flock() {
    if (taken()) flock(descriptor_, LOCK_UN);  // closing would release it anyway
  }
  Flock(const Flock&) = delete;
  Flock& operator=(const Flock&) = delete;

  bool taken() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

}  // namespace

std::string NewSideName() {
  char digits[kSideDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(Numbers().Take()));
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

TargetFolder::TargetFolder(const fs::path& folder) : path_(folder), descriptor_(OpenFolder(folder)) {
  struct stat status {};
  if (fstat(descriptor_.get(), &status) != 0) ThrowFileError("cannot read the folder", folder);
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

// A writer holds a lock on its side file from its creation on; it creates the
// file under a shared lock on the folder, which RemoveLeftovers takes
// exclusively. So a side file that cannot be locked there is another
// process's file being written, not one that a killed run left.
UniqueFd TargetFolder::CreateSideFile(const std::string& side) const {
  const Flock creating(descriptor_.get(), LOCK_SH, path_);
  UniqueFd file(openat(descriptor_.get(), side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) ThrowFileError("cannot create the new file", path_ / side);
  if (flock(file.get(), LOCK_EX) != 0) {
    unlinkat(descriptor_.get(), side.c_str(), 0);  // the failure itself is what the caller needs to know
    ThrowFileError("cannot lock", path_ / side);
  }
  return file;
}

// A folder's descriptor takes a flock like a file's, so a work folder is
// held the way a side file is, with no lock file beside it to be left over.
UniqueFd TargetFolder::CreateWorkFolder(const std::string& name) const {
  const Flock creating(descriptor_.get(), LOCK_SH, path_);
  if (mkdirat(descriptor_.get(), name.c_str(), 0777) != 0) ThrowFileError("cannot create the folder", path_ / name);
  UniqueFd folder(openat(descriptor_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder || flock(folder.get(), LOCK_EX) != 0) {
    const int error = errno;
    unlinkat(descriptor_.get(), name.c_str(), AT_REMOVEDIR);  // the failure itself is what the caller needs to know
    ThrowFileError("cannot lock", path_ / name, error);
  }
  return folder;
}

// A file that we may not open cannot have its lock tested: it is taken for
// one being written. A side file gets the mode of the file that it replaces,
// so one replacing a file that its owner may not read is such a file while
// its writer is still at work.
bool TargetFolder::BeingWritten(const std::string& name) const {
  const UniqueFd file(openat(descriptor_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return errno == EACCES || errno == EPERM;
  return flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void TargetFolder::RemoveLeftSideFiles() const {
  RemoveLeftovers([](const std::string& name) { return IsSideName(name) && !Numbers().Taken(NumberOf(name)); });
}

UniqueFd TargetFolder::HoldAgainstClearing() const {
  UniqueFd held(openat(descriptor_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held) ThrowFileError("cannot open the folder", path_);
  if (flock(held.get(), LOCK_SH) != 0) ThrowFileError("cannot lock", path_);
  return held;
}

void TargetFolder::RemoveLeftovers(const std::function<bool(const std::string&)>& left_form) const {
  // Waiting here for a holder could wait for good: two updaters that each
  // hold one folder and clear the other's.
  const Flock removing(descriptor_.get(), LOCK_EX | LOCK_NB, path_);
  if (!removing.taken()) return;
  // The listing gets a descriptor of its own: closedir closes it.
  const int listed = fcntl(descriptor_.get(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    if (listed >= 0) close(listed);
    ThrowFileError("cannot list the folder", path_);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, closedir);
  // The duplicate shares the folder descriptor's position, where an earlier listing ended.
  rewinddir(listing);
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (left_form(name) && !BeingWritten(name)) RemoveLeftover(name);
    errno = 0;
  }
  if (errno != 0) ThrowFileError("cannot list the folder", path_);
}

// A folder goes with all it holds; the links in it are removed, not followed.
void TargetFolder::RemoveLeftover(const std::string& name) const {
  try {
    RemoveTreeAt(descriptor_.get(), name, path_);
  } catch (const fs::filesystem_error& error) {
    // Another user's file or folder in a folder that many users share (sticky,
    // as /tmp is), or one that holds what we may not remove or a mount point
    // (busy), is not ours to remove: it stays, and the work in the folder
    // goes on.
    if (error.code() == std::errc::operation_not_permitted || error.code() == std::errc::permission_denied ||
        error.code() == std::errc::device_or_resource_busy) {
      return;
    }
    throw;
  }
}

}  // namespace platform
