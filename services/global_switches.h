// The switches of the process's global command line that the native
// functions read, and the server address that follows from them.
#pragma once

#include <string>

bool HasGlobalSwitch(const char* name);
// The switch's value; empty when the switch is absent.
std::string GlobalSwitchValue(const char* name);
// The switch "tarvserver" when it is given, else the maker's server: scheme
// and host without a trailing "/".
std::string ServerAddress();
// The switch "tarvserver" when it is given, else `fallback`.
std::string ServerAddressOr(const std::string& fallback);
