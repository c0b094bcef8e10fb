// The browser side of the process messages: what a page's renderer sends
// reaches the browser's client (CefClient::OnProcessMessageReceived), and
// WebViewBrowser::SendProcessMessage sends to the renderer. Message boxes that
// the renderer raises are shown here too.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/client.h"
#include "engine/common/ref_counted.h"

typedef struct _WebKitWebView WebKitWebView;

namespace engine {

// Connects `view` so that its renderer's messages reach `client` as messages
// of `browser`, for as long as the view lives.
void ConnectProcessMessages(WebKitWebView* view, CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client);

}  // namespace engine
