// A disk that is really full: a tmpfs of a few KiB to MiB mounted at a fresh
// folder for one test, unmounted and removed when the object goes (also when
// the test fails). Unlike a file size limit it fails what a full disk fails:
// creating a file or folder (ENOSPC once its inodes are taken), a write in
// part, any process that writes there, a child program included.
//
// Mounting needs the right to mount (root on this machine); where it is not
// allowed, mounted() is false and why_not() says why, for GTEST_SKIP:
//   brelt_test::SmallDisk disk(256 * 1024);
//   if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace brelt_test {

class SmallDisk {
 public:
  // A disk of `bytes` (rounded up to pages by the kernel) that holds at most
  // `files` files and folders, its own root included.
  explicit SmallDisk(size_t bytes, size_t files = 1000);
  // The same disk mounted over the existing folder `at`, whose own content
  // is hidden until the disk goes; the folder itself stays then.
  SmallDisk(size_t bytes, size_t files, const std::filesystem::path& at);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }

  // Takes every free byte, and unless `files` is false every free file, of
  // the disk with files of its own in a folder ".filler", so that the next
  // write there (and creation) fails.
  void Fill(bool files = true);
  // Gives all that Fill took back.
  void Free();
  // The bytes that a new file may still take.
  size_t FreeBytes() const;

 private:
  void Mount(size_t bytes, size_t files);

  std::filesystem::path path_;
  bool own_folder_ = true;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace brelt_test
