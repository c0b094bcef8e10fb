// Removing a folder tree one level at a time through descriptors: each
// folder is opened from the one above it without following links, and the
// walk goes back up through "..", checked against the folder it left.
#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/file_io.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The deepest folders of the walk keep their listings open; one further up
// is opened again from its child when the walk comes back to it, so that a
// tree deeper than the open-file limit can still go.
constexpr size_t kOpenLevels = 16;

// O_NONBLOCK: a FIFO at a folder's name is refused (ENOTDIR), never waited for.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

// A listing of the folder open at `descriptor`, which it then owns; an empty
// one, with errno set, when there is none.
Listing OpenListing(int descriptor) {
  if (descriptor < 0) return Listing(nullptr, closedir);
  DIR* listing = fdopendir(descriptor);
  if (listing == nullptr) {
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return Listing(listing, closedir);
}

// Which folder a listing shows, and whether a file system is mounted there
// (a bind mount of a folder of the same file system included).
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool mount_point = false;
};

bool Identify(const Listing& listing, Identity& identity) {
  struct statx status {};
  if (statx(dirfd(listing.get()), "", AT_EMPTY_PATH, STATX_INO, &status) != 0) return false;
  identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  identity.inode = status.stx_ino;
  identity.mount_point = (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return true;
}

struct Level {
  std::string name;  // in the folder above
  Identity identity;
  Listing listing;
};

class TreeRemoval {
 public:
  TreeRemoval(int folder, fs::path folder_path) : top_(folder), top_path_(std::move(folder_path)) {}

  void Remove(const std::string& name) {
    if (!Enter(top_, name)) return;
    while (!levels_.empty()) {
      errno = 0;
      if (const dirent* entry = readdir(levels_.back().listing.get())) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        const int folder = dirfd(levels_.back().listing.get());
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
          Enter(folder, child);
        } else {
          RemoveEntry(folder, child, 0);
        }
      } else if (errno != 0) {
        ThrowFileError("cannot list the folder", PathOf(""));
      } else {
        Leave();
      }
    }
  }

 private:
  // Opens the folder `name` of `folder` as the walk's next level, or removes
  // it at once when it is no folder (a link among them) or lies on another
  // file system. False when it is gone.
  bool Enter(int folder, const std::string& name) {
    Listing listing = OpenListing(openat(folder, name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!listing) {
      if (errno == ENOENT) return false;
      if (errno != ENOTDIR && errno != ELOOP) ThrowFileError("cannot open the folder", PathOf(name));
      RemoveEntry(folder, name, 0);
      return false;
    }
    Identity identity;
    if (!Identify(listing, identity)) ThrowFileError("cannot read the folder", PathOf(name));
    if (!levels_.empty() && (identity.mount_point || identity.device != levels_.front().identity.device)) {
      listing.reset();
      RemoveEntry(folder, name, AT_REMOVEDIR);  // a mount point: busy, and its files are not ours to remove
      return false;
    }
    levels_.push_back({name, identity, std::move(listing)});
    if (levels_.size() > kOpenLevels) levels_[levels_.size() - 1 - kOpenLevels].listing.reset();
    return true;
  }

  // The walk's deepest folder is empty: it goes, and the walk goes on in the
  // folder above.
  void Leave() {
    const std::string name = levels_.back().name;
    int above = top_;
    if (levels_.size() > 1) {
      Level& parent = levels_[levels_.size() - 2];
      if (!parent.listing) Reopen(parent, dirfd(levels_.back().listing.get()));
      above = dirfd(parent.listing.get());
    }
    levels_.pop_back();
    RemoveEntry(above, name, AT_REMOVEDIR);
  }

  // Opens `level` again through ".." of its child, which must still lie in
  // it: a tree moved meanwhile is not followed elsewhere.
  void Reopen(Level& level, int child) {
    Listing listing = OpenListing(openat(child, "..", kFolderFlags));
    Identity identity;
    if (!listing || !Identify(listing, identity)) ThrowFileError("cannot open the folder", PathOf(".."));
    if (identity.device != level.identity.device || identity.inode != level.identity.inode) {
      ThrowFileError("the folder moved while it was removed", PathOf(".."), ENOENT);
    }
    level.listing = std::move(listing);
  }

  void RemoveEntry(int folder, const std::string& name, int flags) {
    if (unlinkat(folder, name.c_str(), flags) != 0 && errno != ENOENT) ThrowFileError("cannot remove", PathOf(name));
  }

  // The path of `name` in the walk's deepest folder, for errors only: it may
  // be longer than any path the system takes.
  fs::path PathOf(const std::string& name) const {
    fs::path path = top_path_;
    for (const Level& level : levels_) path /= level.name;
    return name.empty() ? path : path / name;
  }

  const int top_;
  const fs::path top_path_;
  std::vector<Level> levels_;
};

}  // namespace

void RemoveTreeAt(int folder, const std::string& name, const fs::path& folder_path) {
  TreeRemoval(folder, folder_path).Remove(name);
}

void RemoveTree(const fs::path& path) {
  const fs::path named = path.filename().empty() ? path.parent_path() : path;
  const fs::path name = named.filename();
  if (name.empty() || name == "." || name == "..") ThrowFileError("cannot remove", path, EINVAL);
  const fs::path folder = named.has_parent_path() ? named.parent_path() : fs::path(".");
  const UniqueFd opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // nothing can be there
    ThrowFileError("cannot open the folder", folder);
  }
  RemoveTreeAt(opened.get(), name.string(), folder);
}

void RemoveTree(const fs::path& path, std::error_code& error) {
  error.clear();
  try {
    RemoveTree(path);
  } catch (const fs::filesystem_error& failure) {
    error = failure.code();
  }
}

}  // namespace platform
