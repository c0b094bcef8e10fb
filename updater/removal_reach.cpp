// Comparing by identity, not by name: links and "." or ".." steps may name
// one entry in many ways.
#include "updater/removal_reach.h"

namespace updater {

namespace fs = std::filesystem;

bool RemovalWouldTake(const fs::path& entry, const fs::path& kept) {
  const fs::file_status status = fs::symlink_status(entry);
  if (fs::is_symlink(status) || !fs::exists(status)) return false;
  if (!fs::is_directory(status)) return fs::exists(kept) && fs::equivalent(entry, kept);
  for (fs::path above = fs::weakly_canonical(kept);; above = above.parent_path()) {
    if (fs::equivalent(entry, above)) return true;
    if (above == above.parent_path()) return false;
  }
}

}  // namespace updater
