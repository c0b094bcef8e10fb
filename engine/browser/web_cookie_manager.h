// The global cookie manager over WebKit's cookie store.
#pragma once

#include <vector>

#include "engine/browser/gobject_ptr.h"
#include "engine/common/cookie_manager.h"

typedef struct _WebKitCookieManager WebKitCookieManager;

namespace engine {

class WebCookieManager : public CefCookieManager {
 public:
  explicit WebCookieManager(WebKitCookieManager* cookies);

  // WebKit keeps the cookies of http and https pages, the schemes brelt names.
  void SetSupportedSchemes(const std::vector<CefString>& schemes) override;
  bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) override;

 private:
  GObjectPtr<WebKitCookieManager> cookies_;
  std::vector<CefString> schemes_;

  IMPLEMENT_REFCOUNTING(WebCookieManager);
};

}  // namespace engine
