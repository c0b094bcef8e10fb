// A private X server (Xvfb) for one test, so that windows of tests running at
// the same time never cover each other's screenshots.
#pragma once

#include <string>

#include "tests/e2e/support/announcing_server.h"

namespace brelt_test {

class VirtualScreen {
 public:
  // Starts Xvfb with one screen of the given size; throws when it cannot.
  VirtualScreen(int width = 1280, int height = 800);

  // The value for DISPLAY, for example ":42".
  const std::string& name() const { return name_; }

 private:
  AnnouncingServer server_;
  std::string name_;
};

}  // namespace brelt_test
