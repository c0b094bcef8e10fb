// Finding processes by their command line.
#include "tests/support/processes_mentioning.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>

namespace brelt_test {
namespace {

// The command line of a process; empty once it has ended (reading the file of
// a process that has just ended fails with ESRCH, which the stream throws).
std::string CommandLineOf(const std::filesystem::path& process) {
  std::ifstream in(process / "cmdline", std::ios::binary);
  try {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return "";
  }
}

}  // namespace

std::vector<pid_t> ProcessesMentioning(const std::string& text) {
  std::vector<pid_t> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (CommandLineOf(it->path()).find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace brelt_test
