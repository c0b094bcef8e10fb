// One conversion rule for wide paths, so that a file name means the same bytes
// wherever the system meets it.
#include "services/path_encoding.h"

#include <boost/locale/encoding_utf.hpp>
#include <random>

namespace bx {

std::string ToUtf8(const std::wstring& wide) {
  return boost::locale::conv::utf_to_utf<char>(wide);
}

std::wstring ToWide(const std::string& utf8) {
  return boost::locale::conv::utf_to_utf<wchar_t>(utf8);
}

std::filesystem::path JoinBelow(const std::filesystem::path& folder, const std::filesystem::path& name) {
  return folder / name.relative_path();
}

std::filesystem::path UniquePath(const std::string& pattern) {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string name = pattern;
  for (char& c : name) {
    if (c == '%') c = kDigits[digit(source)];
  }
  return name;
}

}  // namespace bx
