// Atomic replacement of one file's content.
#include "updater/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/target_folder.h"

namespace updater {

void ReplaceFileContent(const std::filesystem::path& file, const std::string& bytes) {
  const TargetFolder folder(file.parent_path());
  folder.RemoveLeftSideFiles();
  const std::string side = NewSideName();
  const std::filesystem::path sidePath = folder.path() / side;
  const std::string name = file.filename().string();
  struct stat replaced {};
  // Follows a link at the name, so a link keeps the mode of the file it leads to; a missing name
  // leaves `replaces` false and the new file keeps the 0666 request as cut by the umask.
  const bool replaces = fstatat(folder.descriptor(), name.c_str(), &replaced, 0) == 0;

  // O_EXCL with O_NOFOLLOW fails on any entry already under the side name instead of writing
  // through it.
  UniqueFd copy(openat(folder.descriptor(), side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!copy) ThrowFileError("cannot create the new file", sidePath);
  try {
    // Open's mode loses the umask bits, so the old mode, special bits included, is set again here.
    if (replaces && fchmod(copy.get(), replaced.st_mode & 07777) != 0) ThrowFileError("cannot set the mode", sidePath);
    WriteAll(copy.get(), bytes.data(), bytes.size(), sidePath);
    // Close is checked too, since it can report a failed write.
    if (fsync(copy.get()) != 0 || !copy.Close()) ThrowFileError("cannot flush to disk", sidePath);
    if (renameat(folder.descriptor(), side.c_str(), folder.descriptor(), name.c_str()) != 0) {
      ThrowFileError("cannot replace", file);
    }
  } catch (...) {
    unlinkat(folder.descriptor(), side.c_str(), 0);  // the failure itself is what the caller needs to know
    throw;
  }
  // Flushing the folder makes the rename itself reach the disk.
  if (fsync(folder.descriptor()) != 0) ThrowFileError("cannot flush the folder to disk", folder.path());
}

}  // namespace updater
