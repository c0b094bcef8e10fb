// A private X server (Xvfb) for one test, so that windows of tests running at
// the same time never cover each other's screenshots.
#pragma once

#include <sys/types.h>

#include <string>

namespace brelt_test {

class VirtualScreen {
 public:
  // Starts Xvfb with one screen of the given size; throws when it cannot.
  VirtualScreen(int width = 1280, int height = 800);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // The value for DISPLAY, for example ":42".
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace brelt_test
