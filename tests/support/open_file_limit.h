// A lower limit of open files for this process, and a process left without
// a free descriptor, each for as long as an object lives.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace brelt_test {

class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t files) {
    getrlimit(RLIMIT_NOFILE, &old_limit_);
    rlimit limit = old_limit_;
    limit.rlim_cur = files;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &old_limit_); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  rlimit old_limit_{};
};

// Every descriptor this process may still open is taken (under a limit of
// 512, so that taking them is quick), until Release or the end of the
// object, which give them back and restore the limit.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() : limit_(std::in_place, 512) {
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  ~NoFreeDescriptors() { Release(); }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

  void Release() {
    for (int fd : taken_) close(fd);
    taken_.clear();
    limit_.reset();
  }

 private:
  std::optional<OpenFileLimit> limit_;
  std::vector<int> taken_;
};

}  // namespace brelt_test
