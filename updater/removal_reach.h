// What the removal of an entry of the file system takes with it.
#pragma once

#include <filesystem>

namespace updater {

// Whether removing `entry` would remove `kept` with it: `entry` is `kept`, or
// a folder above it. A link at `entry` goes alone, taking nothing with it,
// but `kept` is lost all the same when the link is the name it is reached by.
bool RemovalWouldTake(const std::filesystem::path& entry, const std::filesystem::path& kept);

}  // namespace updater
