// How a browser's client answers a page that asks for the user's position.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefGeolocationCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
};

class CefGeolocationHandler : public virtual CefBaseRefCounted {
 public:
  // Without an answer through `callback` the request is refused.
  virtual void OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requesting_url,
                                              int request_id, CefRefPtr<CefGeolocationCallback> callback) {
    (void)browser, (void)requesting_url, (void)request_id, (void)callback;
  }
};
