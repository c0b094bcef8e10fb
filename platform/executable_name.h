// Program file names: the system names its programs without a suffix on this
// platform, and every place that builds a program's file name goes through here.
#pragma once

#include <string>

namespace platform {

inline constexpr const char kExecutableSuffix[] = "";

inline std::string ExecutableName(const std::string& base) { return base + kExecutableSuffix; }

}  // namespace platform
