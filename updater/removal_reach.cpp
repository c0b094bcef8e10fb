// Comparing by identity, not by name: links and "." or ".." steps may name
// one entry in many ways.
#include "updater/removal_reach.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// The path of the entry that `path` names itself, a link at its end not followed.
fs::path NameOf(const fs::path& path) { return fs::weakly_canonical(path.parent_path()) / path.filename(); }

// Whether `link` is a name that `kept` is reached by: `kept` itself or a
// folder on its way, spelled as the update spells it.
bool IsOnTheWayTo(const fs::path& link, const fs::path& kept) {
  const fs::path name = NameOf(fs::absolute(link));
  fs::path step;
  for (const fs::path& part : fs::absolute(kept)) {
    step /= part;
    if (!step.has_filename() || part == "." || part == "..") continue;
    if (NameOf(step) == name) return true;
  }
  return false;
}

}  // namespace

bool RemovalWouldTake(const fs::path& entry, const fs::path& kept) {
  const fs::file_status status = fs::symlink_status(entry);
  if (!fs::exists(status)) return false;
  if (fs::is_symlink(status)) return IsOnTheWayTo(entry, kept);
  if (!fs::is_directory(status)) return fs::exists(kept) && fs::equivalent(entry, kept);
  for (fs::path above = fs::weakly_canonical(kept);; above = above.parent_path()) {
    if (fs::equivalent(entry, above)) return true;
    if (above == above.parent_path()) return false;
  }
}

}  // namespace updater
