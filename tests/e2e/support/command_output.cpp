// Runs a shell command through popen and collects its standard output.
#include "tests/e2e/support/command_output.h"

#include <cstdio>

namespace brelt_test {

std::string CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (size_t read; pipe && (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, read);
  if (pipe) pclose(pipe);
  return output;
}

}  // namespace brelt_test
