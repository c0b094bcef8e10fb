// One "cookieInfo" message per cookie.
#include "shell/browser/url_cookie_visitor.h"

#include "engine/common/process_message.h"

// The engine calls this once per cookie it visits; count and total are not used, and each call
// sends its own message.
bool UrlCookieVisitor::Visit(const CefCookie& cookie, int count, int total, bool& delete_cookie) {
  (void)count, (void)total;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("cookieInfo");
  message->GetArgumentList()->SetString(0, cookie.name.ToString() + "=" + cookie.value.ToString());
  browser_->SendProcessMessage(PID_RENDERER, message);
  // The cookie stays in the store, and returning true lets the visit go on to the next cookie.
  delete_cookie = false;
  return true;
}
