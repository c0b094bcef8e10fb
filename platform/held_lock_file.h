// A lock file that one process at a time holds: taking it waits for the
// holder of the moment, a killed holder's hold goes with its process, and the
// last holder removes the file, so that nothing stays beside what it guards.
#pragma once

#include <filesystem>

#include "platform/file_io.h"

namespace platform {

class HeldLockFile {
 public:
  // Creates the file when it is missing and waits, without a time limit,
  // until this process holds it. Throws std::filesystem::filesystem_error.
  explicit HeldLockFile(const std::filesystem::path& file);
  // Removes the file, then lets the next waiter in.
  ~HeldLockFile();
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;

 private:
  std::filesystem::path file_;
  UniqueFd descriptor_;
};

}  // namespace platform
