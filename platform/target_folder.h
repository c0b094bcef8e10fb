// A folder that files are written into safely: each file is first written
// under a side name beside its target and then renamed over it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_io.h"

namespace platform {

// A side name not yet used by this process. Side names are short and of one
// length (".update-" + 8 hex digits + ".tmp"), so they fit wherever the
// target's own name fits, and they are found again by their form.
std::string NewSideName();
bool IsSideName(const std::string& name);

class TargetFolder {
 public:
  // Opens an existing folder. Throws std::filesystem::filesystem_error.
  explicit TargetFolder(const std::filesystem::path& folder);

  // Removes the side files that an interrupted run left in the folder; those
  // that this or another process is still writing stay.
  void RemoveLeftSideFiles() const;
  // Removes the files and whole folders whose names `left_form` accepts and
  // that no process holds locked (see CreateSideFile and CreateWorkFolder):
  // what interrupted runs left. One that we may not open, and so cannot test
  // for its lock, stays, and so does a file or a folder that we may not
  // remove (what another user left in a folder that many share). A link
  // is removed, not what it names. A folder that is held (see
  // HoldAgainstClearing), or in which a file or folder is being created this
  // moment, is left for a later clearing.
  void RemoveLeftovers(const std::function<bool(const std::string&)>& left_form) const;
  // Creates the side file `side` for writing, locked so that RemoveLeftSideFiles
  // of other processes leaves it while this descriptor (or a duplicate) is open.
  UniqueFd CreateSideFile(const std::string& side) const;
  // Creates the folder `name` to be filled, locked in the same way through
  // the returned descriptor of the new folder.
  UniqueFd CreateWorkFolder(const std::string& name) const;
  // A new descriptor of the folder that keeps every clearing (RemoveLeftovers
  // of this or another process) away from it while it is open: for a writer
  // whose files in it are not locked one by one.
  UniqueFd HoldAgainstClearing() const;

  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return descriptor_.get(); }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  bool BeingWritten(const std::string& name) const;
  void RemoveLeftover(const std::string& name) const;

  std::filesystem::path path_;
  UniqueFd descriptor_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace platform
