// The cookie text and its merge rule.
#include "services/cookie_string.h"

#include <string_view>
#include <unordered_map>

std::string g_cookieString;
std::mutex g_cookie_string_lock;

namespace {

constexpr std::string_view kSeparator = "; ";

std::string_view CookieName(std::string_view item) { return item.substr(0, item.find('=')); }

// The item of `text` that starts at `start`: up to the next separator.
std::string_view ItemAt(const std::string& text, size_t start) {
  const size_t end = text.find(kSeparator, start);
  return std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Where each cookie name's first item starts in g_cookieString, so that a
// merge neither splits nor rebuilds the whole text: a server may set
// thousands of cookies, and every page load hands them all over again.
// Guarded by g_cookie_string_lock. It describes the text it was last brought
// up to date with; a text of another length (cleared by a test) is indexed
// anew.
struct ItemIndex {
  std::unordered_map<std::string, size_t> start_of;
  size_t text_size = 0;

  void Rebuild(const std::string& text) {
    start_of.clear();
    for (size_t start = 0; start < text.size();) {
      const std::string_view item = ItemAt(text, start);
      start_of.emplace(CookieName(item), start);
      start += item.size() + kSeparator.size();
    }
    text_size = text.size();
  }
};

ItemIndex g_item_index;

// Puts `item` in place of the item at `start`; later items move.
void ReplaceItem(std::string& text, size_t start, const std::string& item) {
  const size_t old_size = ItemAt(text, start).size();
  text.replace(start, old_size, item);
  if (item.find(kSeparator) != std::string::npos) {
    g_item_index.Rebuild(text);  // the new value splits into several items
    return;
  }
  if (item.size() != old_size) {
    for (auto& [name, at] : g_item_index.start_of) {
      if (at > start) at = at + item.size() - old_size;
    }
  }
  g_item_index.text_size = text.size();
}

void AppendItem(std::string& text, const std::string& item) {
  if (!text.empty()) text += kSeparator;
  const size_t start = text.size();
  text += item;
  if (item.find(kSeparator) != std::string::npos) {
    g_item_index.Rebuild(text);
    return;
  }
  g_item_index.start_of.emplace(CookieName(item), start);
  g_item_index.text_size = text.size();
}

}  // namespace

std::string CookieStringCopy() {
  std::lock_guard<std::mutex> lock(g_cookie_string_lock);
  return g_cookieString;
}

void MergeCookieItem(const std::string& item) {
  if (item.empty()) return;  // names no cookie ("name=value" always holds "=")
  std::lock_guard<std::mutex> lock(g_cookie_string_lock);
  std::string& text = g_cookieString;
  if (g_item_index.text_size != text.size()) g_item_index.Rebuild(text);
  const auto found = g_item_index.start_of.find(std::string(CookieName(item)));
  if (found == g_item_index.start_of.end()) {
    AppendItem(text, item);
  } else if (ItemAt(text, found->second) != item) {
    ReplaceItem(text, found->second, item);
  }
}
