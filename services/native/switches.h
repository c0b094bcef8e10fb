// The switches that the native functions read from the process's command line
// (the browser's switches, handed to every renderer).
#pragma once

#include <string>

namespace native {

// The switch's value; empty when the switch is absent.
std::string SwitchValue(const std::string& name);

// The value of "tarvserver" when the switch is present, else `fallback`.
std::string ServerOr(const std::string& fallback);

}  // namespace native
