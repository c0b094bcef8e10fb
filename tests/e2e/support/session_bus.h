// A private D-Bus session bus for one run of a program. GTK asks the session
// bus for a few services; without one it would start a bus through the X
// display, which hangs now and then when several programs do it at once.
#pragma once

#include <string>

#include "tests/e2e/support/announcing_server.h"

namespace brelt_test {

class SessionBus {
 public:
  // Starts dbus-daemon with the session configuration; throws when it cannot.
  SessionBus();

  // The value for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return daemon_.announcement(); }

 private:
  AnnouncingServer daemon_;
};

}  // namespace brelt_test
