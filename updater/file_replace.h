// Replacing a file's content so that an interruption never leaves it half
// written: the new content is written beside the file and renamed over it.
#pragma once

#include <filesystem>
#include <string>

namespace updater {

// Makes `bytes` the content of `file`, which keeps its mode (a new file gets
// the usual mode under the umask). The content reaches the disk before it
// takes the file's name, and the rename reaches it before the call returns,
// so the file is at every moment the old one or the whole new one. Side files
// that an interrupted run left in the folder are removed first. Throws
// std::filesystem::filesystem_error, leaving the file as it was.
void ReplaceFileContent(const std::filesystem::path& file, const std::string& bytes);

}  // namespace updater
