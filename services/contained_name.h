// Names that come from outside (an update-list member, an archive entry, a
// content identifier) and are joined to a folder of ours: such a name must
// stay inside that folder.
#pragma once

#include <string>

namespace bx {

// True when `name` is empty, absolute, has a ".." step, names the folder
// itself (only "." steps) or holds a NUL byte (the file system would end the
// name there); "/" and "\" both count as separators, since archives and
// lists may come from Windows.
bool LeavesItsFolder(const std::string& name);

}  // namespace bx
