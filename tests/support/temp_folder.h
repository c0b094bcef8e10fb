// A fresh folder below the system's temporary folder for one test, removed
// with everything in it when the test ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace brelt_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as text.
  std::string operator/(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating missing parents. Throws on failure.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// The whole file as bytes; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// The names of the entries directly in `folder`, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);
// Copies a file with its permissions, replacing `to`; works where the two lie
// on different file systems (a tmpfs temporary folder), unlike this Boost's
// copy_file. Throws on failure.
void CopyFile(const std::string& from, const std::string& to);

// Makes a FIFO at `path` and, while it lives, lets every reader that waits
// on it go with an empty text, so that code which wrongly opens it fails a
// test instead of hanging it.
class ReleasedFifo {
 public:
  explicit ReleasedFifo(std::filesystem::path path);
  ~ReleasedFifo();
  ReleasedFifo(const ReleasedFifo&) = delete;
  ReleasedFifo& operator=(const ReleasedFifo&) = delete;

 private:
  std::filesystem::path path_;
  std::atomic<bool> done_{false};
  std::thread writer_;
};

}  // namespace brelt_test
