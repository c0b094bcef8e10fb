// A command line from an argv given as a list, for the tests.
#pragma once

#include <string>
#include <vector>

#include "engine/common/command_line.h"

namespace brelt_test {

inline CefRefPtr<CefCommandLine> ParseCommandLine(const std::vector<std::string>& argv) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argv);
  return command_line;
}

}  // namespace brelt_test
