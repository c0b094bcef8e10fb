// Per-test folders, so that tests running in parallel never share files.
#include "tests/support/temp_folder.h"

#include <boost/filesystem/operations.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace brelt_test {

TempFolder::TempFolder()
    : path_(fs::temp_directory_path() / fs::unique_path("brelt-test-%%%%-%%%%-%%%%")) {
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  boost::system::error_code error;  // a test's leftovers must not fail the test
  fs::remove_all(path_, error);
}

std::string TempFolder::operator/(const std::string& name) const { return (path_ / name).string(); }

void WriteFile(const fs::path& file, const std::string& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace brelt_test
