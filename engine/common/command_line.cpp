// Parsing and rebuilding of the command line, and the process's global one.
#include "engine/common/command_line.h"

#include <mutex>

namespace {

constexpr char kSwitchPrefix[] = "--";
constexpr size_t kSwitchPrefixLength = 2;

std::mutex g_global_mutex;
CefRefPtr<CefCommandLine> g_global;

// Needs more than the two dashes, so a bare "--" counts as the separator and not as a switch;
// "--a" is a switch, while "-a" and "x--a" are command words.
bool IsSwitch(const std::string& argument) {
  return argument.size() > kSwitchPrefixLength && argument.compare(0, kSwitchPrefixLength, kSwitchPrefix) == 0;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CefCommandLine(); }

// Empty until SetGlobalCommandLine has stored one; the mutex is shared with that setter.
CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(g_global_mutex);
  return g_global;
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> all;
  for (int i = 0; i < argc; ++i) all.emplace_back(argv[i] ? argv[i] : "");
  InitFromArgv(all);
}

void CefCommandLine::InitFromArgv(const std::vector<std::string>& argv) {
  // Clears first, so a second call replaces the earlier parse instead of merging into it.
  Reset();
  if (argv.empty()) return;
  program_ = argv[0];
  bool switches_ended = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    // Only the first bare "--" ends the switches; a later one is kept as a command word.
    if (!switches_ended && argument == kSwitchPrefix) {
      switches_ended = true;
    } else if (!switches_ended && IsSwitch(argument)) {
      const std::string body = argument.substr(kSwitchPrefixLength);
      // Splits at the first "=": "--a=b=c" gives name "a" and value "b=c", and "--=x" gives an
      // empty name with value "x".
      const size_t equals = body.find('=');
      if (equals == std::string::npos)
        AppendSwitch(body);
      else
        AppendSwitchWithValue(body.substr(0, equals), body.substr(equals + 1));
    } else {
      arguments_.push_back(argument);
    }
  }
}

void CefCommandLine::Reset() {
  program_.clear();
  switches_.clear();
  arguments_.clear();
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  CefRefPtr<CefCommandLine> copy = CreateCommandLine();
  copy->program_ = program_;
  copy->switches_ = switches_;
  copy->arguments_ = arguments_;
  return copy;
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  argv.push_back(program_);
  // The map yields switches in name order, not their order on the original line, and a repeated
  // name appears once with its last value.
  for (const auto& [name, value] : switches_) {
    std::string text = kSwitchPrefix + name.ToString();
    // A switch without a name keeps its "=" even with an empty value: a bare
    // "--" would end the switches.
    if (!value.empty() || name.empty()) text += "=" + value.ToString();
    argv.push_back(text);
  }
  // Command words after the switches must not be read back as switches.
  bool needs_separator = false;
  // Example: with command words ["x", "--y"], argv ends "--", "x", "--y", so parsing it again
  // keeps "--y" a command word.
  for (const auto& argument : arguments_) needs_separator |= IsSwitch(argument) || argument == kSwitchPrefix;
  if (needs_separator) argv.push_back(kSwitchPrefix);
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
}

bool CefCommandLine::HasSwitch(const CefString& name) const { return switches_.count(name) != 0; }

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto found = switches_.find(name);
  return found == switches_.end() ? CefString() : found->second;
}

// On an existing name this also clears its value.
void CefCommandLine::AppendSwitch(const CefString& name) { switches_[name] = CefString(); }

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  switches_[name] = value;
}

namespace engine {

void SetGlobalCommandLine(CefRefPtr<CefCommandLine> command_line) {
  std::lock_guard<std::mutex> lock(g_global_mutex);
  g_global = command_line;
}

}  // namespace engine
