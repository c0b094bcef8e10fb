// Folders of one piece of work each, side by side below one parent folder. A
// work folder is locked for as long as its owner lives, so that a new one
// removes the folders that killed runs left there, but never a folder that
// another thread or process still works in.
#pragma once

#include <filesystem>
#include <string>

#include "platform/file_io.h"

namespace platform {

class WorkFolder {
 public:
  // Removes the entries below the parent of `folder` whose names start with
  // `left_prefix` and that no WorkFolder holds (a link goes, not what it
  // names), then creates `folder` (and its parents) and holds it. Throws
  // std::filesystem::filesystem_error when `folder` cannot be made or held.
  WorkFolder(const std::filesystem::path& folder, const std::string& left_prefix);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  UniqueFd lock_;  // holds the folder's lock until the owner goes
};

}  // namespace platform
