// Access to the WebKit objects behind a browser of this process, for the parts
// of the engine that talk to WebKit directly (process messages, dialogs).
#pragma once

#include "engine/common/browser.h"
#include "engine/common/ref_counted.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace engine {

// The top-level window that holds the browser; null when it has none.
GtkWindow* GetToplevelWindow(CefRefPtr<CefBrowser> browser);
// The browser shown by `view`, or empty when the view is not a browser's.
CefRefPtr<CefBrowser> GetBrowserOfWebView(WebKitWebView* view);

}  // namespace engine
