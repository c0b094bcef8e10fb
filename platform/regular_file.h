// Opening a file for reading (or appending) only when it is a regular file.
// The check is made on the opened file, so a FIFO or device put in the file's
// place after any earlier look can neither stall the open nor be read or
// written without end. Files read whole, files copied and logs appended to go
// through it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_io.h"

namespace platform {

// A file opened for reading, or why it was not.
struct RegularFile {
  UniqueFd descriptor;       // empty when the file was refused
  struct stat status {};     // the opened file's, when it was opened
  int error = 0;             // when refused: the system's error of the open
  bool not_regular = false;  // when refused: a folder, FIFO, device or socket
};

// Opens without waiting (a FIFO without a writer would block the open), looks
// at what was opened, and refuses what is not a regular file; an opened file
// reads as usual, blocking.
RegularFile OpenRegularFile(const std::filesystem::path& file);

// Opens `source` as OpenRegularFile does, for a copy; throws
// std::filesystem::filesystem_error when the file is refused.
RegularFile OpenRegularSource(const std::filesystem::path& source);

// The whole content of `file`; empty when it was refused as OpenRegularFile
// refuses. Throws std::filesystem::filesystem_error when reading fails, or
// when the process has no descriptor or memory left to open it.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file);

// Appends `bytes` to `file`, created when missing, opened as OpenRegularFile
// opens (a FIFO without a reader would block the open for good). Throws
// std::filesystem::filesystem_error when the file is refused or cannot be
// written; bytes that a full disk took in part are then cut off again.
void AppendToRegularFile(const std::filesystem::path& file, const std::string& bytes);

// Copies `source`, opened as OpenRegularFile opens it, to the new file
// `destination` with the source's mode; nothing that is at `destination`
// already, a link included, is written or replaced. Throws
// std::filesystem::filesystem_error when it fails, removing what it wrote.
void CopyRegularFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace platform
