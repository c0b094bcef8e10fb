// Staging update files beside their targets on a pool of threads, then
// installing them all at once.
#include "updater/staged_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <set>
#include <thread>

#include "platform/regular_file.h"
#include "platform/remove_tree.h"
#include "services/md5.h"
#include "services/work_threads.h"
#include "updater/removal_reach.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using platform::NewSideName;
using platform::OpenRegularFile;
using platform::ReadSome;
using platform::RegularFile;
using platform::TargetFolder;
using platform::ThrowFileError;
using platform::UniqueFd;
using platform::WriteAll;

constexpr size_t kCopyBufferBytes = 1 << 20;

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Reads the whole source, copying it into `copy` unless that is -1, and
// returns its digest.
std::string CopyAndDigest(int source, int copy, std::vector<char>& buffer, const fs::path& source_path,
                          const fs::path& copy_path) {
  Md5 digest;
  for (size_t count; (count = ReadSome(source, buffer, source_path, "cannot read the update file")) > 0;) {
    digest.Update(buffer.data(), count);
    if (copy >= 0) WriteAll(copy, buffer.data(), count, copy_path);
  }
  digest.Finalize();
  return digest.HexDigest();
}

std::string DigestOf(int source, std::vector<char>& buffer, const fs::path& source_path) {
  return CopyAndDigest(source, -1, buffer, source_path, {});
}

// Runs job(0) to job(count - 1) on a pool of threads sized to the cores and
// returns the errors by index; after the first error no further job starts.
// The digests are the cost of large files and the waits on the file system
// that of many small ones: both spread over the cores.
std::vector<std::exception_ptr> ForEachOnPool(size_t count, const std::function<void(size_t)>& job) {
  std::vector<std::exception_ptr> errors(count);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (size_t index; !failed && (index = next++) < count;) {
      try {
        job(index);
      } catch (...) {
        errors[index] = std::current_exception();
        failed = true;
      }
    }
  };
  bx::RunOnThreads(std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency())), work);
  return errors;
}

// Whether `path` names the `opened` file with no link on its way. A file
// reached through a link may lie outside the download folder: a hard link to
// it would share its data with the installation and give it the installed
// file's mode.
bool NamedWithoutLinks(const fs::path& path, const struct stat& opened) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error).lexically_normal();
  if (error || fs::canonical(path, error) != absolute || error) return false;
  struct stat named {};
  return lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void RethrowFirst(const std::vector<std::exception_ptr>& errors) {
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// `destination` below `root`, step by step; empty when it is not below it.
fs::path RelativeBelow(const fs::path& destination, const fs::path& root) {
  const fs::path relative = destination.lexically_normal().lexically_relative(root.lexically_normal());
  return relative.empty() || *relative.begin() == ".." ? fs::path() : relative;
}

// Whether a folder stands at `path`, itself or at the end of a link.
bool IsFolder(const fs::path& path) {
  struct stat status {};
  return (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) ||
         (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

// Puts what stands at `side` in the place of what stands at `target`, both
// in `folder`, and answers the name under which the replaced entry now lies
// ("" when nothing stood there any more). The two change places in one step,
// so the name is never free; a file system that cannot do that gets the
// replaced entry moved aside under a side name first. A folder that the file
// system cannot move at all (one that an overlay has from its lower layer:
// EXDEV) is removed where it stands: the release could never be installed
// otherwise, and a run killed meanwhile leaves the download for the next.
std::string ExchangeIn(const TargetFolder& folder, const std::string& side, const std::string& target) {
  const int at = folder.descriptor();
  if (renameat2(at, side.c_str(), at, target.c_str(), RENAME_EXCHANGE) == 0) return side;
  if (errno == ENOENT) {
    if (renameat(at, side.c_str(), at, target.c_str()) != 0) ThrowFileError("cannot install", folder.path() / target);
    return "";
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EXDEV) {
    ThrowFileError("cannot install", folder.path() / target);
  }
  std::string aside = NewSideName();
  if (renameat(at, target.c_str(), at, aside.c_str()) != 0) {
    if (errno != EXDEV) ThrowFileError("cannot move aside", folder.path() / target);
    platform::RemoveTreeAt(at, target, folder.path());
    aside.clear();
  }
  if (renameat(at, side.c_str(), at, target.c_str()) != 0) ThrowFileError("cannot install", folder.path() / target);
  return aside;
}

// Deliberately unchecked: what was replaced is no longer installed, and
// whatever of it stays under its side name is removed by a later run.
void RemoveReplaced(const TargetFolder& folder, const std::string& name) {
  if (name.empty()) return;
  try {
    platform::RemoveTreeAt(folder.descriptor(), name, folder.path());
  } catch (const fs::filesystem_error&) {
  }
}

}  // namespace

StagedInstall::StagedInstall(fs::path root, std::vector<fs::path> kept)
    : root_(std::move(root)), kept_(std::move(kept)), umask_(CurrentUmask()) {}

void StagedInstall::RefuseToTakeWhatIsKept(const fs::path& entry) const {
  for (const fs::path& kept : kept_) {
    if (RemovalWouldTake(entry, kept)) ThrowFileError("cannot replace what the update works with", entry, EBUSY);
  }
}

StagedInstall::~StagedInstall() {
  for (auto& copy : copies_) {
    if (copy && !copy->installed) RemoveSideCopy(*copy);
  }
  for (const auto& [path, folder] : new_folders_) {
    if (!folder.installed) RemoveReplaced(*folder.parent, folder.side_name);
  }
}

void StagedInstall::RemoveSideCopy(const SideCopy& copy) {
  // Deliberately unchecked: this runs after the failure that matters, and a
  // side file that stays is removed by the next run.
  unlinkat(copy.folder->descriptor(), copy.side_name.c_str(), 0);
}

TargetFolder& StagedInstall::FolderOf(const fs::path& path) {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  if (const auto known = folders_by_path_.find(path); known != folders_by_path_.end()) return *known->second;
  fs::create_directories(path);
  auto opened = std::make_unique<TargetFolder>(path);
  auto& folder = folders_[{opened->device(), opened->inode()}];
  if (!folder) {
    opened->RemoveLeftSideFiles();
    holds_.push_back(opened->HoldAgainstClearing());
    folder = std::move(opened);
  }
  folders_by_path_[path] = folder.get();
  return *folder;
}

void StagedInstall::ClearFoldersAbove(const std::vector<StageRequest>& requests) {
  std::set<fs::path> above;
  for (const StageRequest& request : requests) {
    const fs::path relative = RelativeBelow(request.destination, root_);
    fs::path step = root_;
    // The destination's own folder is cleared when it is opened.
    for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
      above.insert(step);
      step /= *part;
    }
  }
  for (const fs::path& folder : above) {
    if (!IsFolder(folder)) continue;
    try {
      TargetFolder(folder).RemoveLeftSideFiles();
    } catch (const fs::filesystem_error& error) {
      // A folder that we may pass but not read was never needed by the
      // update before: what may lie left in it stays.
      if (error.code() != std::errc::permission_denied && error.code() != std::errc::operation_not_permitted) throw;
    }
  }
}

fs::path StagedInstall::StagedDestination(const fs::path& destination, NewFolder*& within) {
  const fs::path relative = RelativeBelow(destination, root_);
  fs::path step = root_;
  for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
    step /= *part;
    auto found = new_folders_.find(step);
    if (found == new_folders_.end()) {
      if (IsFolder(step)) continue;
      struct stat itself {};
      if (lstat(step.c_str(), &itself) != 0) {
        if (errno == ENOENT) return destination;  // the folders from here on are made as usual
        ThrowFileError("cannot read", step);
      }
      // A file, or a link that leads to no folder, where a folder is to be.
      RefuseToTakeWhatIsKept(step);
      NewFolder folder{&FolderOf(step.parent_path()), NewSideName(), step.filename().string()};
      if (mkdirat(folder.parent->descriptor(), folder.side_name.c_str(), 0777) != 0) {
        ThrowFileError("cannot create the folder", folder.parent->path() / folder.side_name);
      }
      found = new_folders_.emplace(step, folder).first;
    }
    within = &found->second;
    fs::path staged = found->second.parent->path() / found->second.side_name;
    for (++part; part != relative.end(); ++part) staged /= *part;
    return staged;
  }
  return destination;
}

std::vector<StageResult> StagedInstall::Stage(const std::vector<StageRequest>& requests) {
  copies_.assign(requests.size(), std::nullopt);
  std::vector<StageResult> results(requests.size(), StageResult::kMissing);
  ClearFoldersAbove(requests);
  std::vector<StageRequest> staged = requests;
  std::vector<NewFolder*> within(requests.size());
  for (size_t index = 0; index < staged.size(); ++index) {
    staged[index].destination = StagedDestination(requests[index].destination, within[index]);
  }
  RethrowFirst(ForEachOnPool(staged.size(), [&](size_t index) {
    results[index] = StageOne(index, staged[index], true);
  }));
  // A run that fails keeps the download folder for a later attempt: an
  // installed file must not then share its data with a file there, which a
  // later download could change.
  if (std::any_of(results.begin(), results.end(), [](StageResult r) { return r != StageResult::kStaged; })) {
    for (size_t index = 0; index < requests.size(); ++index) {
      if (!copies_[index] || !copies_[index]->linked) continue;
      RemoveSideCopy(*copies_[index]);
      copies_[index].reset();
      results[index] = StageOne(index, staged[index], false);
    }
  }
  for (size_t index = 0; index < copies_.size(); ++index) {
    if (copies_[index]) copies_[index]->within = within[index];
  }
  return results;
}

StageResult StagedInstall::StageOne(size_t index, const StageRequest& request, bool may_link) {
  thread_local std::vector<char> buffer(kCopyBufferBytes);
  RegularFile opened = OpenRegularFile(request.source);
  if (opened.not_regular) ThrowFileError("the update file is not a regular file", request.source, EINVAL);
  if (!opened.descriptor) {
    if (opened.error == ENOENT || opened.error == ENOTDIR) return StageResult::kMissing;
    ThrowFileError("cannot open the update file", request.source, opened.error);
  }
  const UniqueFd source = std::move(opened.descriptor);
  const struct stat& source_status = opened.status;

  const fs::path destination = request.destination.lexically_normal();
  TargetFolder& folder = FolderOf(destination.parent_path());
  const std::string target_name = destination.filename().string();
  struct stat itself {};
  const bool replaces_folder = fstatat(folder.descriptor(), target_name.c_str(), &itself, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISDIR(itself.st_mode);
  // A file that takes the place of a folder, or of a link to one, gets the source's mode.
  struct stat target_status {};
  const bool target_found = fstatat(folder.descriptor(), target_name.c_str(), &target_status, 0) == 0;
  const bool replaces = target_found && !S_ISDIR(target_status.st_mode);
  if (target_found && S_ISDIR(target_status.st_mode)) RefuseToTakeWhatIsKept(destination);
  const mode_t mode = (replaces ? target_status.st_mode : source_status.st_mode) & 07777;
  const bool same_file_system = source_status.st_dev == folder.device();

  if (may_link && same_file_system && NamedWithoutLinks(request.source, source_status)) {
    if (DigestOf(source.get(), buffer, request.source) != request.digest) return StageResult::kDigestDiffers;
    // An interrupted run may have installed this very file already. Only the
    // name itself counts: a link there leading to the download would dangle
    // once the download folder goes.
    struct stat named {};
    if (replaces && fstatat(folder.descriptor(), target_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == source_status.st_dev && named.st_ino == source_status.st_ino) {
      return StageResult::kStaged;
    }
    SideCopy side{&folder, NewSideName(), target_name, true, false, replaces_folder};
    if ((source_status.st_mode & 07777) != mode && fchmod(source.get(), mode) != 0) {
      ThrowFileError("cannot set the update file's mode", request.source);
    }
    // The descriptor's own name links the file that was digested, never what
    // the path may name by now.
    const std::string opened = platform::OpenedFileName(source);
    if (linkat(AT_FDCWD, opened.c_str(), folder.descriptor(), side.side_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      copies_[index] = side;
      return StageResult::kStaged;
    }
    // A file system without links, or one that refuses them: the file is copied.
    if (lseek(source.get(), 0, SEEK_SET) != 0) ThrowFileError("cannot read the update file", request.source);
  }

  SideCopy side{&folder, NewSideName(), target_name, false, false, replaces_folder};
  UniqueFd copy(openat(folder.descriptor(), side.side_name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!copy) ThrowFileError("cannot create the copy", folder.path() / side.side_name);
  copies_[index] = side;  // from here on the side file is removed unless it is installed
  const fs::path copy_path = folder.path() / side.side_name;
  // The mode given to open loses the bits of the umask.
  if ((mode & umask_) != 0 && fchmod(copy.get(), mode) != 0) ThrowFileError("cannot set the copy's mode", copy_path);
  const std::string digest = CopyAndDigest(source.get(), copy.get(), buffer, request.source, copy_path);
  if (!copy.Close()) ThrowFileError("cannot write the copy", copy_path);
  if (digest != request.digest) {
    RemoveSideCopy(*copies_[index]);
    copies_[index].reset();
    return StageResult::kDigestDiffers;
  }
  return StageResult::kStaged;
}

void StagedInstall::InstallNewFolders(const std::vector<SideCopy*>& renamed) {
  std::set<NewFolder*> filled;
  for (const SideCopy* copy : renamed) {
    if (copy->installed && copy->within != nullptr) filled.insert(copy->within);
  }
  // A folder that received nothing stays a side folder: what stands in its
  // way is not exchanged for an empty folder.
  for (NewFolder* folder : filled) {
    const std::string replaced = ExchangeIn(*folder->parent, folder->side_name, folder->target_name);
    folder->installed = true;
    RemoveReplaced(*folder->parent, replaced);
  }
}

void StagedInstall::Install() {
  std::set<TargetFolder*> used;
  // A target named twice gets the later file, as if they were renamed in
  // list order; the others can then be renamed in any order.
  std::map<std::pair<TargetFolder*, std::string>, SideCopy*> last_copy_of;
  for (auto& copy : copies_) {
    if (!copy) continue;
    used.insert(copy->folder);
    if (copy->within != nullptr) used.insert(copy->within->parent);
    SideCopy*& last = last_copy_of[{copy->folder, copy->target_name}];
    if (last != nullptr) {
      RemoveSideCopy(*last);
      last->installed = true;  // superseded: nothing of it is left
    }
    last = &*copy;
  }
  std::vector<SideCopy*> renamed;
  for (const auto& [target, copy] : last_copy_of) renamed.push_back(copy);
  const std::vector<TargetFolder*> folders(used.begin(), used.end());

  // One flush per file system writes every copy at once, far cheaper than
  // one per file; the copies are on disk before any of them takes its name.
  std::set<dev_t> flushed;
  for (TargetFolder* folder : folders) {
    if (flushed.insert(folder->device()).second && syncfs(folder->descriptor()) != 0) {
      ThrowFileError("cannot flush the copies to disk", folder->path());
    }
  }
  // A rename over an old file waits while the file system frees the old
  // data; many of them at once overlap those waits.
  RethrowFirst(ForEachOnPool(renamed.size(), [&](size_t index) {
    SideCopy& copy = *renamed[index];
    if (copy.replaces_folder) {
      const std::string replaced = ExchangeIn(*copy.folder, copy.side_name, copy.target_name);
      copy.installed = true;
      RemoveReplaced(*copy.folder, replaced);
      return;
    }
    if (renameat(copy.folder->descriptor(), copy.side_name.c_str(), copy.folder->descriptor(),
                 copy.target_name.c_str()) != 0) {
      ThrowFileError("cannot install the copy", copy.folder->path() / copy.target_name);
    }
    copy.installed = true;
  }));
  InstallNewFolders(renamed);
  RethrowFirst(ForEachOnPool(folders.size(), [&](size_t index) {
    if (fsync(folders[index]->descriptor()) != 0) {
      ThrowFileError("cannot flush the folder to disk", folders[index]->path());
    }
  }));
}

}  // namespace updater
