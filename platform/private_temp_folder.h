// A folder of one's own in the system's temporary folder ($TMPDIR, else
// /tmp): made with a fresh name that only this user may enter, and removed
// with everything in it when it goes out of scope. Child programs write their
// output there, so that launches running side by side never share a file.
#pragma once

#include <set>
#include <string>

namespace platform {

class PrivateTempFolder {
 public:
  // Throws OutputFileError (child_process.h) when the folder cannot be made.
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
  mutable std::set<std::string> files_;
};

}  // namespace platform
