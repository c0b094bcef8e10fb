// Trees too deep for the usual ways: a chain of folders built one level at a
// time through descriptors, so that it may reach far past the longest path
// the system takes. Tests pair it with a lower limit of open files
// (open_file_limit.h): a desktop's usual 1024 stands for what a tree of more
// levels meets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/open_file_limit.h"

namespace brelt_test {

// Makes `levels` folders named `name`, each in the one before, below the
// existing folder `top`, and a file "file" in every hundredth of them.
inline void MakeFolderChain(const std::filesystem::path& top, int levels, const std::string& name) {
  int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; folder >= 0 && level < levels; ++level) {
    const int below = mkdirat(folder, name.c_str(), 0755) == 0
                          ? openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : -1;
    if (below >= 0 && level % 100 == 0) {
      const int file = openat(below, "file", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (file >= 0) close(file);
    }
    close(folder);
    folder = below;
  }
  if (folder < 0) throw std::runtime_error("cannot build the folder chain below " + top.string());
  close(folder);
}

}  // namespace brelt_test
