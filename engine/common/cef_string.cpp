// Conversions between the UTF-8 held text and wide text.
#include "engine/common/cef_string.h"

#include <boost/locale/encoding_utf.hpp>

CefString::CefString(const std::wstring& wide)
    : utf8_(boost::locale::conv::utf_to_utf<char>(wide)) {}

CefString::CefString(const wchar_t* wide) : CefString(std::wstring(wide ? wide : L"")) {}

std::wstring CefString::ToWString() const {
  return boost::locale::conv::utf_to_utf<wchar_t>(utf8_);
}
