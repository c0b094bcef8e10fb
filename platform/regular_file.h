// Opening a file for reading (or appending) only when it is a regular file.
// The check is made on the opened file, so a FIFO or device put in the file's
// place after any earlier look can neither stall the open nor be read or
// written without end. Files read whole, files copied and logs appended to go
// through it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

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

// A name by which this process opens the file of `opened` once more, whatever
// has become of the path it was opened by since (moved, replaced, removed).
std::string OpenedFileName(const UniqueFd& opened);

// How often a reader reads a file anew when the file changed while it was
// read (another program writing it) before it gives up on it.
inline constexpr int kStillReadTries = 3;

// Hands what is left to read of `opened` to `consume`, piece by piece, and
// answers whether the file stood still meanwhile: no byte past its size at
// the open (a file growing without end is read no further than that), and
// the same size, modification and change times after the read. What it
// handed over from a changed file may be half old, half new. (A rewrite of
// the same size within one tick of the file system's clock after the last
// write goes unseen.) Throws like ReadSome.
bool ReadWhileStill(const RegularFile& opened, const std::filesystem::path& file,
                    const std::function<void(const char* bytes, size_t count)>& consume);

// Writes what is left to read of `input` (opened from `source`) into
// `output`. Throws std::filesystem::filesystem_error when reading or writing
// fails, or when the source did not stand still meanwhile (EBUSY).
void CopyWhileStill(const RegularFile& input, const std::filesystem::path& source, int output,
                    const std::filesystem::path& destination);

// Whether `error` says that the process, not the file, was short of something:
// of descriptors (EMFILE, ENFILE) or of memory (ENOMEM). Such a failure says
// nothing about the file.
bool IsWantOfResources(const std::error_code& error);

// Opens `file` as OpenRegularFile does and hands its whole content to
// `consume`, as it stood at one moment: a file that changed while it was read
// is opened and read anew, `restart` first, up to kStillReadTries times.
// Answers the file as it was opened; one without a descriptor was refused
// (its error says why) and nothing was read. Throws
// std::filesystem::filesystem_error when reading fails, or when the file
// changed at every try (EBUSY).
RegularFile ReadWholeWhileStill(const std::filesystem::path& file, const std::function<void()>& restart,
                                const std::function<void(const char* bytes, size_t count)>& consume);

// Opens `source` as OpenRegularFile does, for a copy; throws
// std::filesystem::filesystem_error when the file is refused.
RegularFile OpenRegularSource(const std::filesystem::path& source);

// The whole content of `file`, as it stood at one moment; empty when it was
// refused as OpenRegularFile refuses. A file that changes while it is read is
// read anew, up to kStillReadTries times. Throws
// std::filesystem::filesystem_error when reading fails, when the file changed
// at every try (EBUSY), or when the process has no descriptor or memory left
// to open it.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file);

// Appends `bytes` to `file`, created when missing, opened as OpenRegularFile
// opens (a FIFO without a reader would block the open for good). Throws
// std::filesystem::filesystem_error when the file is refused or cannot be
// written; bytes that a full disk took in part are then cut off again.
void AppendToRegularFile(const std::filesystem::path& file, const std::string& bytes);

// Copies `source`, opened as OpenRegularFile opens it, to the new file
// `destination` with the source's mode; nothing that is at `destination`
// already, a link included, is written or replaced. Throws
// std::filesystem::filesystem_error when it fails, or when the source changed
// while it was copied (EBUSY), removing what it wrote.
void CopyRegularFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace platform
