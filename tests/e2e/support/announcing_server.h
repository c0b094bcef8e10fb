// A helper server of the tests (an X server, a session bus) that runs in the
// foreground and writes one line to a descriptor we hand it once it is ready:
// the line says how to reach it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace brelt_test {

class AnnouncingServer {
 public:
  // `arguments` makes the program's argument vector from the number of the
  // descriptor that the server announces itself on. Throws when the server
  // does not announce itself in time.
  AnnouncingServer(const std::string& name,
                   const std::function<std::vector<std::string>(const std::string& fd)>& arguments);
  AnnouncingServer(const AnnouncingServer&) = delete;
  AnnouncingServer& operator=(const AnnouncingServer&) = delete;

  // The line the server announced itself with, without its line end.
  const std::string& announcement() const { return announcement_; }

 private:
  ChildProgram server_;  // ended with SIGTERM and waited for when this goes
  std::string announcement_;
};

}  // namespace brelt_test
