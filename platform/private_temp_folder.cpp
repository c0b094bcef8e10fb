// Private temporary folders: mkdtemp makes them with mode 0700; a flock on
// the folder's own descriptor tells the folders in use from those that runs
// which ended without removing them left.
#include "platform/private_temp_folder.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/child_process.h"
#include "platform/remove_tree.h"

namespace platform {
namespace {

// mkdtemp's part of a name: six letters or digits.
constexpr size_t kRandomLength = 6;
// A folder is made under <prefix>-new-<random>, which no clearing takes, and
// gets its name <prefix>-<random> only once it is held: a clearing never sees
// a folder of that name that is not yet held.
const char kNewMark[] = "-new-";

std::string TemporaryRoot() {
  const char* root = getenv("TMPDIR");
  return root && *root ? root : "/tmp";
}

bool IsFolderName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 1 + kRandomLength || name.compare(0, prefix.size(), prefix) != 0 ||
      name[prefix.size()] != '-') {
    return false;
  }
  for (size_t i = prefix.size() + 1; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Removes the folders of `prefix` in `root` that are this user's and that no
// process holds: a holder's flock goes only with its process, or with its
// folder. Whatever cannot be opened, held or removed stays for a later
// clearing: none of it is in anyone's way.
void RemoveLeftFolders(const std::string& root, const std::string& prefix) {
  const int listed = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    if (listed >= 0) close(listed);
    return;  // the folder of our own below is then not made either, and that is reported
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, closedir);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsFolderName(name, prefix)) continue;
    const UniqueFd left(openat(listed, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!left || fstat(left.get(), &status) != 0 || status.st_uid != geteuid()) continue;
    if (flock(left.get(), LOCK_EX | LOCK_NB) != 0) continue;  // in use
    try {
      RemoveTreeAt(listed, name, root);
    } catch (const std::filesystem::filesystem_error&) {
      // Deliberately quiet: what stays is tried again by the next clearing.
    }
  }
}

}  // namespace

PrivateTempFolder::PrivateTempFolder(const std::string& prefix) {
  const std::string root = TemporaryRoot();
  RemoveLeftFolders(root, prefix);
  std::string pattern = root + "/" + prefix + kNewMark + std::string(kRandomLength, 'X');
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    throw OutputFileError("failed opening file: " + pattern + ": " + std::strerror(errno));
  }
  const std::string made = name.data();
  hold_ = UniqueFd(open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!hold_ || flock(hold_.get(), LOCK_EX) != 0) {
    const int error = errno;
    rmdir(made.c_str());
    throw OutputFileError("failed opening file: " + made + ": " + std::strerror(error));
  }
  const std::string named = root + "/" + prefix + "-" + made.substr(made.size() - kRandomLength);
  // Taking a name that is there would be taking a folder of another's: then
  // the folder keeps its first name, which no clearing takes, and still goes
  // with this object.
  path_ = renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0 ? named : made;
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
