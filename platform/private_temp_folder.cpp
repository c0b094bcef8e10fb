// Private temporary folders: mkdtemp makes them with mode 0700.
#include "platform/private_temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/child_process.h"
#include "platform/remove_tree.h"

namespace platform {
namespace {

std::string TemporaryRoot() {
  const char* root = getenv("TMPDIR");
  return root && *root ? root : "/tmp";
}

}  // namespace

PrivateTempFolder::PrivateTempFolder(const std::string& prefix) {
  std::string pattern = TemporaryRoot() + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    throw OutputFileError("failed opening file: " + pattern + ": " + std::strerror(errno));
  }
  path_ = name.data();
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code error;
  RemoveTree(path_, error);
  if (error) std::cerr << "cannot remove " << path_ << ": " << error.message() << "\n";
}

std::string PrivateTempFolder::File(const std::string& name) const { return path_ + "/" + name; }

}  // namespace platform
