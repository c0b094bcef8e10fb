// Paths made from names that a page gives: joined below a folder, or made
// unique.
#include "services/path_encoding.h"

#include <random>

namespace bx {

// folder / name would give name alone when name is absolute, so only its relative part is joined:
// with folder "data", the name "/etc/x" gives "data/etc/x".
std::filesystem::path JoinBelow(const std::filesystem::path& folder, const std::filesystem::path& name) {
  return folder / name.relative_path();
}

std::filesystem::path UniquePath(const std::string& pattern) {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string name = pattern;
  for (char& c : name) {
    // Each '%' takes one of the 16 lowercase digits on its own, so "tmp-%%" gives one of 256
    // names, such as "tmp-3f".
    if (c == '%') c = kDigits[digit(source)];
  }
  return name;
}

bool FitsUniquePattern(const std::string& name, const std::string& pattern) {
  if (name.size() != pattern.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Only lowercase digits fit, as kDigits has no uppercase ones; any other byte must equal the
    // pattern's byte.
    const bool fits = pattern[i] == '%' ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') : c == pattern[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace bx
