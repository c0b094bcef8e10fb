// The file names of the programs that the updater meets and of the files it
// keeps beside itself.
#pragma once

#include <string>

#include "platform/executable_name.h"

namespace updater {

inline std::string BreltProgramName() { return platform::ExecutableName("brelt"); }
inline std::string UpdaterProgramName() { return platform::ExecutableName("update"); }
inline std::string ProductProgramName() { return platform::ExecutableName("Tarvick3D"); }

inline constexpr const char kVersionListName[] = "version.list";
inline constexpr const char kUpdateLockName[] = "update.lock";

}  // namespace updater
