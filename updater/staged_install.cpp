// Staging update files beside their targets on a pool of threads, then
// installing them all at once.
#include "updater/staged_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <set>
#include <thread>

#include "services/md5.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyBufferBytes = 1 << 20;

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

size_t ReadSome(int descriptor, std::vector<char>& buffer, const fs::path& file) {
  for (;;) {
    const ssize_t count = read(descriptor, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) ThrowFileError("cannot read the update file", file);
  }
}

// Copies the whole source into the copy and returns the source's digest.
std::string CopyAndDigest(int source, int copy, std::vector<char>& buffer, const fs::path& sourcePath,
                          const fs::path& copyPath) {
  Md5 digest;
  for (size_t count; (count = ReadSome(source, buffer, sourcePath)) > 0;) {
    digest.Update(buffer.data(), count);
    WriteAll(copy, buffer.data(), count, copyPath);
  }
  digest.Finalize();
  return digest.HexDigest();
}

}  // namespace

StagedInstall::StagedInstall() : umask_(CurrentUmask()) {}

StagedInstall::~StagedInstall() {
  for (auto& copy : copies_) {
    if (copy && !copy->installed) RemoveSideCopy(*copy);
  }
}

void StagedInstall::RemoveSideCopy(const SideCopy& copy) {
  // Deliberately unchecked: this runs after the failure that matters, and a
  // side file that stays is removed by the next run.
  unlinkat(copy.folder->descriptor(), copy.sideName.c_str(), 0);
}

TargetFolder& StagedInstall::FolderOf(const fs::path& path) {
  std::lock_guard<std::mutex> lock(foldersMutex_);
  if (const auto known = foldersByPath_.find(path); known != foldersByPath_.end()) return *known->second;
  auto opened = std::make_unique<TargetFolder>(path);
  auto& folder = folders_[{opened->device(), opened->inode()}];
  if (!folder) {
    opened->RemoveLeftSideFiles();
    folder = std::move(opened);
  }
  foldersByPath_[path] = folder.get();
  return *folder;
}

std::vector<StageResult> StagedInstall::Stage(const std::vector<StageRequest>& requests) {
  copies_.assign(requests.size(), std::nullopt);
  std::vector<StageResult> results(requests.size(), StageResult::kMissing);
  std::vector<std::exception_ptr> errors(requests.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    std::vector<char> buffer(kCopyBufferBytes);
    for (size_t index; !failed && (index = next++) < requests.size();) {
      try {
        results[index] = StageOne(index, requests[index], buffer);
      } catch (...) {
        errors[index] = std::current_exception();
        failed = true;
      }
    }
  };
  {
    // The digest is the cost of a large file and the system calls that of
    // many small ones: both spread over the cores.
    const size_t threads = std::min<size_t>(requests.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::future<void>> helpers;  // each joins when it goes
    for (size_t i = 1; i < threads; ++i) helpers.push_back(std::async(std::launch::async, work));
    work();
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  return results;
}

StageResult StagedInstall::StageOne(size_t index, const StageRequest& request, std::vector<char>& buffer) {
  // Not blocking: a FIFO in the download folder must not stall the open.
  UniqueFd source(open(request.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source) {
    if (errno == ENOENT || errno == ENOTDIR) return StageResult::kMissing;
    ThrowFileError("cannot open the update file", request.source);
  }
  struct stat sourceStatus {};
  if (fstat(source.get(), &sourceStatus) != 0) ThrowFileError("cannot read the update file", request.source);
  if (!S_ISREG(sourceStatus.st_mode)) ThrowFileError("the update file is not a regular file", request.source, EINVAL);

  const fs::path destination = request.destination.lexically_normal();
  TargetFolder& folder = FolderOf(destination.parent_path());
  const std::string targetName = destination.filename().string();
  struct stat targetStatus {};
  const bool replaces = fstatat(folder.descriptor(), targetName.c_str(), &targetStatus, 0) == 0;
  if (replaces && S_ISDIR(targetStatus.st_mode)) ThrowFileError("cannot replace a folder", destination, EISDIR);
  const mode_t mode = (replaces ? targetStatus.st_mode : sourceStatus.st_mode) & 07777;

  SideCopy side{&folder, NewSideName(), targetName};
  UniqueFd copy(openat(folder.descriptor(), side.sideName.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!copy) ThrowFileError("cannot create the copy", folder.path() / side.sideName);
  copies_[index] = side;  // from here on the side file is removed unless it is installed
  const fs::path copyPath = folder.path() / side.sideName;
  // The mode given to open loses the bits of the umask.
  if ((mode & umask_) != 0 && fchmod(copy.get(), mode) != 0) ThrowFileError("cannot set the copy's mode", copyPath);
  const std::string digest = CopyAndDigest(source.get(), copy.get(), buffer, request.source, copyPath);
  if (!copy.Close()) ThrowFileError("cannot write the copy", copyPath);
  if (digest != request.digest) {
    RemoveSideCopy(*copies_[index]);
    copies_[index].reset();
    return StageResult::kDigestDiffers;
  }
  return StageResult::kStaged;
}

void StagedInstall::Install() {
  std::set<TargetFolder*> used;
  for (const auto& copy : copies_) {
    if (copy) used.insert(copy->folder);
  }
  // One flush per file system writes every copy at once, far cheaper than
  // one per file; the copies are on disk before any of them takes its name.
  std::set<dev_t> flushed;
  for (TargetFolder* folder : used) {
    if (flushed.insert(folder->device()).second && syncfs(folder->descriptor()) != 0) {
      ThrowFileError("cannot flush the copies to disk", folder->path());
    }
  }
  for (auto& copy : copies_) {
    if (!copy) continue;
    if (renameat(copy->folder->descriptor(), copy->sideName.c_str(), copy->folder->descriptor(),
                 copy->targetName.c_str()) != 0) {
      ThrowFileError("cannot install the copy", copy->folder->path() / copy->targetName);
    }
    copy->installed = true;
  }
  for (TargetFolder* folder : used) {
    if (fsync(folder->descriptor()) != 0) ThrowFileError("cannot flush the folder to disk", folder->path());
  }
}

}  // namespace updater
