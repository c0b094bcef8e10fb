// What a shell command prints, for the tests that read a real program's output
// (curl, md5sum, ldd).
#pragma once

#include <string>

namespace brelt_test {

// What `command` writes to standard output; empty when it cannot be started.
std::string CommandOutput(const std::string& command);

}  // namespace brelt_test
