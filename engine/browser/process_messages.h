// TEMPORARY declaration (the renderer work owns this file and replaces it):
// connects a browser's web view so that its renderer's messages reach the client.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/client.h"
#include "engine/common/ref_counted.h"

typedef struct _WebKitWebView WebKitWebView;

namespace engine {

void ConnectProcessMessages(WebKitWebView* view, CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client);

}  // namespace engine
