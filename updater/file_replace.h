// Installing one file so that an interruption never leaves it half written:
// the copy is written beside the destination and then renamed over it.
#pragma once

#include <filesystem>

namespace updater {

// Makes `destination` a copy of `source`. An existing destination keeps its
// permissions (a replaced program stays executable); a new one gets the
// source's. The copy reaches the disk before it takes the destination's name,
// so the destination is at every moment either the old file or the whole new
// one. Throws std::filesystem::filesystem_error when it fails, leaving the
// destination as it was.
void ReplaceFileWithCopy(const std::filesystem::path& source,
                         const std::filesystem::path& destination);

}  // namespace updater
