// The browser's cookie store. The browser side registers the process's global
// manager when the engine starts; a process without one (a renderer) gets none.
#pragma once

#include <vector>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

struct CefCookie {
  CefString name;
  CefString value;
};

// Visits the cookies of a query one by one.
class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // `count` is the cookie's index, `total` the number of cookies; false ends
  // the visit. This engine deletes no cookie: `delete_cookie` is not looked at.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& delete_cookie) = 0;
};

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The process's global manager, or empty when this process has none.
  static CefRefPtr<CefCookieManager> GetGlobalManager();

  // The URL schemes whose cookies the manager keeps.
  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes) = 0;
  // Visits the cookies that a request to `url` would send, with the HTTP-only
  // ones when `include_http_only`; the visit runs later, on the UI thread.
  // False when the visit cannot start.
  virtual bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) = 0;
};

namespace engine {

// Makes `manager` the global manager (empty removes it).
void SetGlobalCookieManager(CefRefPtr<CefCookieManager> manager);

}  // namespace engine
