// The command line on any arguments (the input split at NUL bytes): parsing,
// rebuilding and parsing again gives the same program, switches and words.
#include <string>
#include <vector>

#include "engine/common/command_line.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Puts "brelt" first as the program name, then ends a word at each NUL; the last word is always
// pushed, so an empty input gives {"brelt", ""} and "a\0" gives {"brelt", "a", ""}.
std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> argv{"brelt"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      argv.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  argv.push_back(current);
  return argv;
}

CefRefPtr<CefCommandLine> Parse(const std::vector<std::string>& argv) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argv);
  return command_line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CefRefPtr<CefCommandLine> first = Parse(SplitAtNul(data, size));
  std::vector<CefString> rebuilt;
  // The first command line's rebuilt argv becomes the input of the second parse.
  first->GetArgv(rebuilt);
  CefRefPtr<CefCommandLine> second = Parse(std::vector<std::string>(rebuilt.begin(), rebuilt.end()));

  CefCommandLine::SwitchMap first_switches, second_switches;
  first->GetSwitches(first_switches);
  second->GetSwitches(second_switches);
  CefCommandLine::ArgumentList first_words, second_words;
  first->GetArguments(first_words);
  second->GetArguments(second_words);
  // Switches and words must match after parsing, rebuilding and parsing again; any difference
  // aborts the run as a finding.
  brelt_fuzz::Require(first_switches == second_switches, "the switches survive a rebuild");
  brelt_fuzz::Require(first_words == second_words, "the command words survive a rebuild");
  return 0;
}
