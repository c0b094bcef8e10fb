// Private temporary folders: mkdtemp makes them with mode 0700.
#include "platform/private_temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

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
  for (const std::string& file : files_) unlink(file.c_str());  // one that is not there is fine
  if (rmdir(path_.c_str()) == 0) return;
  std::error_code error;
  RemoveTree(path_, error);
  if (error) std::cerr << "cannot remove " << path_ << ": " << error.message() << "\n";
}

std::string PrivateTempFolder::File(const std::string& name) const {
  const std::string file = path_ + "/" + name;
  files_.insert(file);
  return file;
}

}  // namespace platform
