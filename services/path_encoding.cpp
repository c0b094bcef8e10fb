// One conversion rule for wide paths, so that a file name means the same bytes
// wherever the system meets it.
#include "services/path_encoding.h"

#include <boost/filesystem/detail/utf8_codecvt_facet.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <locale>
#include <mutex>

namespace bx {

void UseUtf8PathEncoding() {
  static std::once_flag once;
  std::call_once(once, [] {
    boost::filesystem::path::imbue(
        std::locale(std::locale::classic(), new boost::filesystem::detail::utf8_codecvt_facet));
  });
}

std::string ToUtf8(const std::wstring& wide) {
  return boost::locale::conv::utf_to_utf<char>(wide);
}

std::wstring ToWide(const std::string& utf8) {
  return boost::locale::conv::utf_to_utf<wchar_t>(utf8);
}

boost::filesystem::path WidePath(const std::wstring& wide) {
  return boost::filesystem::path(ToUtf8(wide));
}

}  // namespace bx
