// The engine's text type. Texts are held as UTF-8; the wide (UTF-16 on the
// original platform, wchar_t here) forms are conversions at the edges.
#pragma once

#include <string>

class CefString {
 public:
  CefString() = default;
  CefString(const std::string& utf8) : utf8_(utf8) {}
  CefString(std::string&& utf8) : utf8_(std::move(utf8)) {}
  CefString(const char* utf8) : utf8_(utf8 ? utf8 : "") {}
  CefString(const std::wstring& wide);
  CefString(const wchar_t* wide);

  const std::string& ToString() const { return utf8_; }
  std::wstring ToWString() const;
  bool empty() const { return utf8_.empty(); }
  size_t length() const { return utf8_.length(); }
  const char* c_str() const { return utf8_.c_str(); }
  void clear() { utf8_.clear(); }

  operator const std::string&() const { return utf8_; }
  operator std::wstring() const { return ToWString(); }

  friend bool operator==(const CefString& a, const CefString& b) { return a.utf8_ == b.utf8_; }
  friend bool operator!=(const CefString& a, const CefString& b) { return a.utf8_ != b.utf8_; }
  friend bool operator<(const CefString& a, const CefString& b) { return a.utf8_ < b.utf8_; }

 private:
  std::string utf8_;
};
