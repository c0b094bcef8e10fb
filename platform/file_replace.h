// Replacing a file so that an interruption never leaves it half written: the
// new content is written beside the destination, reaches the disk, and then
// takes the destination's name in one step. Used for installed programs and
// for the update lists.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Makes `destination` a copy of `source`. An existing destination keeps its
// permissions (a replaced program stays executable); a new one gets the
// source's. The destination is at every moment either the old file or the
// whole new one. Throws std::filesystem::filesystem_error when it fails,
// leaving the destination as it was.
void ReplaceFileWithCopy(const std::filesystem::path& source,
                         const std::filesystem::path& destination);

// Makes `bytes` the content of `destination` in the same way; an existing
// destination keeps its permissions. Throws like ReplaceFileWithCopy.
void ReplaceFileWithBytes(const std::string& bytes, const std::filesystem::path& destination);

}  // namespace platform
