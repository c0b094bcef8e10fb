// Removing a folder with all it holds, however deep or wide, without ever
// leaving it: through a link or into another file system mounted in it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// Removes `path` and, when it is a folder, everything below it. A link is
// removed, never followed; a folder of another file system mounted in the
// tree is not entered, so its removal fails. A path where nothing is, is no
// error. Whatever the depth, only a few descriptors are open at a time and
// no path longer than the system's limit is needed. Throws
// std::filesystem::filesystem_error naming the first entry that could not be
// removed; what went before it stays removed.
void RemoveTree(const std::filesystem::path& path);
// The same, with the failure in `error` instead of thrown.
void RemoveTree(const std::filesystem::path& path, std::error_code& error);
// The same for the entry `name` of the open folder `folder`; `folder_path`
// only names the folder in errors.
void RemoveTreeAt(int folder, const std::string& name, const std::filesystem::path& folder_path);

}  // namespace platform
