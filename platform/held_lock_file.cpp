// Holding a lock file with flock, which the kernel releases when the holder ends.
#include "platform/held_lock_file.h"

#include <sys/file.h>
#include <sys/stat.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Whether the file open on `descriptor` still stands under its name. A holder
// removes the file before it lets go, so a waiter may get the hold of a file
// that is gone, while a newcomer creates and holds another.
bool StillNamed(int descriptor, const fs::path& file) {
  struct stat opened {};
  struct stat named {};
  if (fstat(descriptor, &opened) != 0) ThrowFileError("cannot read the lock file", file);
  if (lstat(file.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    ThrowFileError("cannot read the lock file", file);
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

HeldLockFile::HeldLockFile(const fs::path& file) : file_(file) {
  for (;;) {
    // Not blocking: a FIFO in the file's place must not hold the open.
    UniqueFd opened(open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!opened) ThrowFileError("cannot open the lock file", file);
    while (flock(opened.get(), LOCK_EX) != 0) {
      if (errno != EINTR) ThrowFileError("cannot lock", file);
    }
    if (StillNamed(opened.get(), file)) {
      descriptor_ = std::move(opened);
      return;
    }
  }
}

HeldLockFile::~HeldLockFile() {
  // Deliberately unchecked: a lock file that stays is taken and removed by
  // the next holder. The hold itself ends after this, when the descriptor closes.
  unlink(file_.c_str());
}

}  // namespace platform
