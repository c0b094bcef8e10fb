// TEMPORARY: renderer messages are not carried yet; the renderer work replaces
// this whole file with the real transport.
#include "engine/browser/process_messages.h"

#include "engine/browser/web_view_browser.h"

namespace engine {

void ConnectProcessMessages(WebKitWebView*, CefRefPtr<CefBrowser>, CefRefPtr<CefClient>) {}

bool WebViewBrowser::SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) { return false; }

}  // namespace engine
