// Atomic replacement of a file by a copy or by new bytes, through a side file
// in the destination's folder.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "platform/regular_file.h"
#include "platform/target_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// `write` fills the side file, which then takes the destination's name. The
// side file gets the replaced file's mode, or `new_mode` when there is none.
void ReplaceWith(const std::function<void(int, const fs::path&)>& write, const fs::path& destination,
                 std::optional<mode_t> new_mode) {
  const fs::path parent = destination.parent_path();
  const TargetFolder folder(parent.empty() ? fs::path(".") : parent);
  folder.RemoveLeftSideFiles();
  const std::string side = NewSideName();
  const fs::path side_path = folder.path() / side;
  const std::string name = destination.filename().string();
  struct stat replaced {};
  if (fstatat(folder.descriptor(), name.c_str(), &replaced, 0) == 0) new_mode = replaced.st_mode & 07777;

  UniqueFd copy = folder.CreateSideFile(side);
  // Keeps the side file's lock after `copy` is closed, until it has its name.
  const UniqueFd lock_holder = copy.Duplicate();
  try {
    if (!lock_holder) ThrowFileError("cannot keep the lock", side_path);
    if (new_mode && fchmod(copy.get(), *new_mode) != 0) ThrowFileError("cannot set the mode", side_path);
    write(copy.get(), side_path);
    if (fsync(copy.get()) != 0 || !copy.Close()) ThrowFileError("cannot flush to disk", side_path);
    if (renameat(folder.descriptor(), side.c_str(), folder.descriptor(), name.c_str()) != 0) {
      ThrowFileError("cannot replace", destination);
    }
  } catch (...) {
    unlinkat(folder.descriptor(), side.c_str(), 0);  // the failure itself is what the caller needs to know
    throw;
  }
  if (fsync(folder.descriptor()) != 0) ThrowFileError("cannot flush the folder to disk", folder.path());
}

}  // namespace

void ReplaceFileWithCopy(const fs::path& source, const fs::path& destination) {
  const RegularFile input = OpenRegularSource(source);
  ReplaceWith(
      [&](int copy, const fs::path& copy_path) { CopyWhileStill(input, source, copy, copy_path); },
      destination, input.status.st_mode & 07777);
}

void ReplaceFileWithBytes(const std::string& bytes, const fs::path& destination) {
  ReplaceWith([&](int copy, const fs::path& copy_path) { WriteAll(copy, bytes.data(), bytes.size(), copy_path); },
              destination, std::nullopt);
}

}  // namespace platform
