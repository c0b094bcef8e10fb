// Mounting, filling and unmounting a tmpfs for one test.
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace brelt_test {
namespace {

const char kFillerFolder[] = ".filler";

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Appends zeros to `file` until the disk takes no more, in ever smaller
// pieces down to a byte.
void FillFile(const fs::path& file) {
  const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (descriptor < 0) Fail("cannot create the filler", file);
  const std::vector<char> zeros(1 << 16, '\0');
  for (size_t chunk = zeros.size(); chunk > 0;) {
    const ssize_t written = write(descriptor, zeros.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == ENOSPC) {
      chunk /= 2;  // the last pages of the disk take smaller pieces
      continue;
    }
    if (written < 0) {
      close(descriptor);
      Fail("cannot fill", file);
    }
  }
  close(descriptor);
}

}  // namespace

SmallDisk::SmallDisk(size_t bytes, size_t files) {
  std::string pattern = (fs::temp_directory_path() / "brelt-disk-XXXXXX").string();
  if (!mkdtemp(pattern.data())) Fail("mkdtemp", pattern);
  path_ = pattern;
  Mount(bytes, files);
}

SmallDisk::SmallDisk(size_t bytes, size_t files, const fs::path& at) : path_(at), own_folder_(false) {
  Mount(bytes, files);
}

SmallDisk::~SmallDisk() {
  // Detached: a process of the test that still has a file open there keeps
  // only its own view, and the folder is free at once.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (own_folder_) rmdir(path_.c_str());
}

void SmallDisk::Mount(size_t bytes, size_t files) {
  const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(files) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_not_ = "a small disk cannot be mounted here (" + std::string(std::strerror(errno)) + ")";
  }
}

void SmallDisk::Fill(bool files) {
  const fs::path folder = path_ / kFillerFolder;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create the filler folder", folder);
  // First the bytes, then the files (empty ones); the bytes that the files'
  // own bookkeeping may give back go to a file made before them.
  FillFile(folder / "bytes-last");
  FillFile(folder / "bytes");
  for (size_t number = 0; files; ++number) {
    const fs::path file = folder / ("file-" + std::to_string(number));
    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == ENOSPC) break;
    if (descriptor < 0) Fail("cannot create a filler file", file);
    close(descriptor);
  }
  FillFile(folder / "bytes-last");
}

void SmallDisk::Free() {
  std::error_code error;
  fs::remove_all(path_ / kFillerFolder, error);
  if (error) throw fs::filesystem_error("cannot free the disk", path_ / kFillerFolder, error);
}

size_t SmallDisk::FreeBytes() const {
  struct statvfs status {};
  if (statvfs(path_.c_str(), &status) != 0) Fail("cannot read the disk's size", path_);
  return static_cast<size_t>(status.f_bavail) * status.f_frsize;
}

}  // namespace brelt_test
