// What a folder holds at one look: every entry below it, links not followed,
// with its kind, identity, size and times. Two looks that are equal tell that
// nothing below the folder was written, replaced, added or removed between
// them, so a reader of the whole folder (a packer) read it as it stood.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace platform {

class FolderState {
 public:
  // Looks at everything below `folder` but `left_out`, a file that the
  // caller itself writes there. An entry that cannot be looked at, or a
  // folder that cannot be listed, is recorded by its error.
  static FolderState Of(const std::filesystem::path& folder, const std::filesystem::path& left_out);

  bool operator==(const FolderState& other) const { return entries_ == other.entries_; }
  bool operator!=(const FolderState& other) const { return !(*this == other); }

 private:
  // Mode, inode, size, modification and change time (seconds, nanoseconds), or the error met.
  using Entry = std::tuple<unsigned, unsigned long, long long, long long, long, long long, long, int>;
  std::map<std::string, Entry> entries_;
};

}  // namespace platform
