// WebKit's cookie store as the engine's cookie manager.
#include "engine/browser/web_cookie_manager.h"

#include <webkit2/webkit2.h>

namespace engine {

WebCookieManager::WebCookieManager(WebKitCookieManager* cookies)
    : cookies_(WEBKIT_COOKIE_MANAGER(g_object_ref(cookies))) {}

void WebCookieManager::SetSupportedSchemes(const std::vector<CefString>& schemes) { schemes_ = schemes; }

}  // namespace engine
