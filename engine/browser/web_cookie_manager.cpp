// WebKit's cookie store as the engine's cookie manager.
#include "engine/browser/web_cookie_manager.h"

#include <webkit2/webkit2.h>

#include <iostream>
#include <memory>

namespace engine {

// Takes its own reference on the WebKit cookie manager, so the store stays alive as long as this
// object holds it.
WebCookieManager::WebCookieManager(WebKitCookieManager* cookies)
    : cookies_(WEBKIT_COOKIE_MANAGER(g_object_ref(cookies))) {}

void WebCookieManager::SetSupportedSchemes(const std::vector<CefString>& schemes) { schemes_ = schemes; }

namespace {

// Carries the visitor and the filter flag through the asynchronous read; allocated per request and
// owned by OnCookies once the read finishes.
struct Visit {
  CefRefPtr<CefCookieVisitor> visitor;
  bool include_http_only;
};

// Copies only name and value, skipping http-only cookies unless asked for them.
std::vector<CefCookie> CookiesOf(GList* cookies, bool include_http_only) {
  std::vector<CefCookie> result;
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    if (!include_http_only && soup_cookie_get_http_only(cookie)) continue;
    result.push_back(CefCookie{soup_cookie_get_name(cookie), soup_cookie_get_value(cookie)});
  }
  return result;
}

void OnCookies(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the Visit on every return path, the error path included.
  std::unique_ptr<Visit> visit(static_cast<Visit*>(data));
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error) {
    std::cerr << "the cookies could not be read: " << error->message << std::endl;
    g_error_free(error);
    return;
  }
  const std::vector<CefCookie> found = CookiesOf(cookies, visit->include_http_only);
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  const int total = static_cast<int>(found.size());
  // With three cookies the visitor sees indexes 0, 1 and 2 with total 3, and returning false stops
  // the walk early.
  for (int index = 0; index < total; ++index) {
    bool delete_cookie = false;
    if (!visit->visitor->Visit(found[index], index, total, delete_cookie)) break;
  }
}

}  // namespace

bool WebCookieManager::VisitUrlCookies(const CefString& url, bool include_http_only,
                                       CefRefPtr<CefCookieVisitor> visitor) {
  // True means the read was queued, not that any cookie exists.
  if (!visitor || url.empty()) return false;
  webkit_cookie_manager_get_cookies(cookies_.get(), url.c_str(), nullptr, OnCookies,
                                    new Visit{visitor, include_http_only});
  return true;
}

}  // namespace engine
