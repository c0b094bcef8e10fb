// A folder of one's own in the system's temporary folder ($TMPDIR, else
// /tmp): made with a fresh name that only this user may enter, and removed
// with everything in it when it goes out of scope. Child programs write their
// output there, so that launches running side by side never share a file.
//
// A process that is killed, or ends through exit() while a task still works,
// removes nothing: its folders stay. So each folder is held (a flock on its
// descriptor, which goes with the process), and each new folder of a prefix
// first removes the folders of that prefix that nobody holds any more. Those
// that a live process holds stay.
#pragma once

#include <set>
#include <string>

#include "platform/file_io.h"

namespace platform {

class PrivateTempFolder {
 public:
  // Throws OutputFileError (child_process.h) when the folder cannot be made
  // or held.
  explicit PrivateTempFolder(const std::string& prefix);
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name. The files so named go first when the folder goes,
  // each by its name: that takes no descriptor, so a process that has none
  // left still removes its folder.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
  UniqueFd hold_;  // the folder's flock, for as long as the folder is in use
  mutable std::set<std::string> files_;
};

}  // namespace platform
