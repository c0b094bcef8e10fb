// Xvfb started with -displayfd: the server picks a free display number and
// writes it to our pipe once it accepts connections.
#include "tests/e2e/support/virtual_screen.h"

namespace brelt_test {

VirtualScreen::VirtualScreen(int width, int height)
    : server_("Xvfb",
              [width, height](const std::string& fd) {
                const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
                return std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
              }),
      name_(":" + server_.announcement()) {}

}  // namespace brelt_test
