// The cookie text and its merge rule.
#include "services/cookie_string.h"

#include <vector>

std::string g_cookieString;
std::mutex g_cookie_string_lock;

namespace {

const char kSeparator[] = "; ";

std::string CookieName(const std::string& item) { return item.substr(0, item.find('=')); }

std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kSeparator, start);
    items.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return items;
}

}  // namespace

std::string CookieStringCopy() {
  std::lock_guard<std::mutex> lock(g_cookie_string_lock);
  return g_cookieString;
}

void MergeCookieItem(const std::string& item) {
  std::lock_guard<std::mutex> lock(g_cookie_string_lock);
  std::vector<std::string> items = SplitItems(g_cookieString);
  bool replaced = false;
  for (std::string& existing : items) {
    if (CookieName(existing) == CookieName(item)) {
      existing = item;
      replaced = true;
      break;
    }
  }
  if (!replaced) items.push_back(item);
  std::string text;
  for (const std::string& each : items) {
    if (!text.empty()) text += kSeparator;
    text += each;
  }
  g_cookieString = text;
}
