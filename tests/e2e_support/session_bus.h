// A private D-Bus session bus for one run of a program. GTK asks the session
// bus for a few services; without one it would start a bus through the X
// display, which hangs now and then when several programs do it at once.
#pragma once

#include <sys/types.h>

#include <string>

namespace brelt_test {

class SessionBus {
 public:
  // Starts dbus-daemon with the session configuration; throws when it cannot.
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // The value for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace brelt_test
