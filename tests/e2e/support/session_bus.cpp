// dbus-daemon in the foreground, printing its address to our pipe once it listens.
#include "tests/e2e/support/session_bus.h"

namespace brelt_test {

SessionBus::SessionBus()
    : daemon_("dbus-daemon", [](const std::string& fd) {
        return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=" + fd};
      }) {}

}  // namespace brelt_test
