// Reading the global command line.
#include "services/global_switches.h"

#include "services/default_server.h"

#include "engine/common/command_line.h"

// A null global command line counts as one without switches, so every lookup then reports the
// switch absent.
bool HasGlobalSwitch(const char* name) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  return command_line && command_line->HasSwitch(name);
}

// An absent switch and a switch given without a value both yield empty text.
std::string GlobalSwitchValue(const char* name) {
  return HasGlobalSwitch(name) ? CefCommandLine::GetGlobalCommandLine()->GetSwitchValue(name).ToString() : "";
}

std::string ServerAddress() { return ServerAddressOr(brelt::kDefaultServer); }

// Presence alone decides: a "tarvserver" switch given empty yields an empty address, not
// `fallback`.
std::string ServerAddressOr(const std::string& fallback) {
  return HasGlobalSwitch("tarvserver") ? GlobalSwitchValue("tarvserver") : fallback;
}
