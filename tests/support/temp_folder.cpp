// Per-test folders, so that tests running in parallel never share files.
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace brelt_test {

namespace {

// Builds the folder name from a pattern whose six X's mkdtemp replaces in place and creates as a
// new folder; on failure errno becomes the error code of the thrown filesystem_error.
fs::path MakeUniqueFolder() {
  std::string pattern = (fs::temp_directory_path() / "brelt-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
  return pattern;
}

}  // namespace

// The constructor throws when no folder can be made, so a TempFolder always has a folder.
TempFolder::TempFolder() : path_(MakeUniqueFolder()) {}

TempFolder::~TempFolder() {
  std::error_code error;  // a test's leftovers must not fail the test
  // The error_code overload of remove_all reports failure through `error` instead of throwing.
  fs::remove_all(path_, error);
}

std::string TempFolder::operator/(const std::string& name) const { return (path_ / name).string(); }

void WriteFile(const fs::path& file, const std::string& bytes) {
  // For "a/b/c.txt" this creates "a/b" first; a bare name has no parent to create.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state covers a failed open as well as a failed write.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  // directory_iterator never yields "." or "..", and sorting makes the order independent of the
  // folder's listing order.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

ReleasedFifo::ReleasedFifo(fs::path path) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0) {
    throw fs::filesystem_error("mkfifo", path_, std::error_code(errno, std::generic_category()));
  }
  writer_ = std::thread([this] {
    while (!done_) {
      // Opening for writing succeeds only while a reader waits; closing at once gives it the end.
      const int descriptor = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) close(descriptor);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

ReleasedFifo::~ReleasedFifo() {
  // The loop checks done_ at least every 20 ms, so join returns soon after.
  done_ = true;
  writer_.join();
}

}  // namespace brelt_test
