// Replacing a file so that an interruption never leaves it half written: the
// new content is written beside the destination under a side name, reaches
// the disk, and then takes the destination's name in one step. Used for the
// installed updater, the update lists, the version list and saved files.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Makes `destination` a copy of `source`. An existing destination keeps its
// mode (a replaced program stays executable); a new one gets the source's.
// The copy reaches the disk before it takes the destination's name, and the
// rename reaches it before the call returns, so the destination is at every
// moment either the old file or the whole new one. Side files that an
// interrupted run left in the folder are removed first. Throws
// std::filesystem::filesystem_error when it fails, or when the source changed
// while it was copied (EBUSY), leaving the destination as it was and no side file.
void ReplaceFileWithCopy(const std::filesystem::path& source,
                         const std::filesystem::path& destination);

// Makes `bytes` the content of `destination` in the same way; an existing
// destination keeps its mode, a new one gets the usual mode under the umask.
// Throws like ReplaceFileWithCopy.
void ReplaceFileWithBytes(const std::string& bytes, const std::filesystem::path& destination);

}  // namespace platform
