// The user's Documents folder: the stand-in for the shell folder "My
// Documents" is the XDG documents folder (XDG_DOCUMENTS_DIR of
// user-dirs.dirs), else "Documents" in the home folder.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder, created when it is missing; empty when it cannot be created or
// is no absolute path (an empty or relative HOME).
std::optional<std::string> DocumentsFolder();

}  // namespace platform
