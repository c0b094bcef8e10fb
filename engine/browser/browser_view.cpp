// The WebKit objects behind a browser of this process.
#include "engine/browser/browser_view.h"

#include <gtk/gtk.h>

#include "engine/browser/web_view_browser.h"

namespace engine {

CefRefPtr<CefBrowser> GetBrowserOfWebView(WebKitWebView* view) { return WebViewBrowserOf(view).get(); }

GtkWindow* GetToplevelWindow(CefRefPtr<CefBrowser> browser) {
  auto* web_browser = dynamic_cast<WebViewBrowser*>(browser.get());
  GtkWidget* toplevel = web_browser ? web_browser->Toplevel() : nullptr;
  return toplevel ? GTK_WINDOW(toplevel) : nullptr;
}

}  // namespace engine
