// Hands each cookie of the server to the renderer of one browser as a
// "cookieInfo" message (name=value), so that the renderer's own transfers
// send the page's cookies.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cookie_manager.h"
#include "engine/common/ref_counted.h"

class UrlCookieVisitor : public CefCookieVisitor {
 public:
  explicit UrlCookieVisitor(CefRefPtr<CefBrowser> browser) : browser_(std::move(browser)) {}

  bool Visit(const CefCookie& cookie, int count, int total, bool& delete_cookie) override;

 private:
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(UrlCookieVisitor);
};
