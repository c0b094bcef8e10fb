// The check that keeps an outside name inside the folder it is joined to.
#include "services/contained_name.h"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace bx {

bool LeavesItsFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos) return true;
  std::vector<std::string> parts;
  boost::split(parts, name, boost::is_any_of("/\\"));
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return true;
  // Steps that are all "." (or empty) name the folder itself, not something inside it.
  return std::all_of(parts.begin(), parts.end(), [](const std::string& part) { return part.empty() || part == "."; });
}

}  // namespace bx
