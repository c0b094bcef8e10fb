// Room for many open files while a piece of work needs it: the usual limit of
// a desktop session (often 1024) is far below what the system allows a
// process, which may raise it for itself.
#pragma once

#include <sys/resource.h>

namespace platform {

// While it lives, the process may open as many files as its hard limit
// allows; when it goes, the limit is what it was, so programs started
// afterwards inherit the usual one.
class RaisedOpenFileLimit {
 public:
  RaisedOpenFileLimit();
  ~RaisedOpenFileLimit();
  RaisedOpenFileLimit(const RaisedOpenFileLimit&) = delete;
  RaisedOpenFileLimit& operator=(const RaisedOpenFileLimit&) = delete;

 private:
  rlimit before_{};
  bool raised_ = false;
};

}  // namespace platform
