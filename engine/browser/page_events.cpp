// A view's title, address, loads and renderer end, reported to the client's
// display, load and request handlers. WebKit reports loads of the main frame
// only, so the handlers hear of no sub-frame.
#include <webkit2/webkit2.h>

#include <iostream>

#include "engine/browser/view_signals.h"
#include "engine/browser/web_view_browser.h"
#include "engine/common/display_handler.h"
#include "engine/common/load_handler.h"
#include "engine/common/request_handler.h"
#include "platform/scheme_handler.h"

namespace engine {

namespace {

// Set on a view whose current load failed, so that its end is not reported as a finished load.
constexpr char kLoadFailedKey[] = "brelt-load-failed";

CefRefPtr<CefDisplayHandler> DisplayHandlerOf(const CefRefPtr<WebViewBrowser>& browser) {
  return browser && browser->client() ? browser->client()->GetDisplayHandler() : nullptr;
}

CefRefPtr<CefLoadHandler> LoadHandlerOf(const CefRefPtr<WebViewBrowser>& browser) {
  return browser && browser->client() ? browser->client()->GetLoadHandler() : nullptr;
}

void OnTitle(WebKitWebView* view, GParamSpec*, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  if (CefRefPtr<CefDisplayHandler> handler = DisplayHandlerOf(browser)) {
    const char* title = webkit_web_view_get_title(view);
    handler->OnTitleChange(browser.get(), title ? title : "");
  }
}

void OnUri(WebKitWebView* view, GParamSpec*, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  if (CefRefPtr<CefDisplayHandler> handler = DisplayHandlerOf(browser)) {
    const char* uri = webkit_web_view_get_uri(view);
    handler->OnAddressChange(browser.get(), browser->GetMainFrame(), uri ? uri : "");
  }
}

int StatusOfMainResource(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  CefRefPtr<CefLoadHandler> handler = LoadHandlerOf(browser);
  if (event == WEBKIT_LOAD_STARTED) {
    g_object_set_data(G_OBJECT(view), kLoadFailedKey, nullptr);
    if (handler) handler->OnLoadStart(browser.get(), browser->GetMainFrame());
  } else if (event == WEBKIT_LOAD_FINISHED) {
    const bool failed = g_object_get_data(G_OBJECT(view), kLoadFailedKey) != nullptr;
    g_object_set_data(G_OBJECT(view), kLoadFailedKey, nullptr);
    if (handler && !failed) handler->OnLoadEnd(browser.get(), browser->GetMainFrame(), StatusOfMainResource(view));
  }
}

cef_errorcode_t LoadErrorCode(const GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return ERR_UNKNOWN_URL_SCHEME;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return ERR_FILE_NOT_FOUND;
    }
  }
  // WebKit refuses an address of a scheme it has no handler for before it loads anything.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)) return ERR_UNKNOWN_URL_SCHEME;
  // The page's response became a download: the load ends there, as an aborted one.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return ERR_ABORTED;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND:
        return ERR_FILE_NOT_FOUND;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_TIMED_OUT:
        return ERR_TIMED_OUT;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return ERR_NAME_NOT_RESOLVED;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
  return ERR_FAILED;
}

// An address of another program's scheme goes to the desktop's handler when the client allows it.
void OfferToDesktop(const CefRefPtr<WebViewBrowser>& browser, const char* uri) {
  CefRefPtr<CefRequestHandler> handler = browser->client() ? browser->client()->GetRequestHandler() : nullptr;
  bool allow = false;
  if (handler) handler->OnProtocolExecution(browser.get(), uri, allow);
  if (allow && !platform::OpenWithSchemeHandler(uri))
    std::cerr << "no program of the desktop opens " << uri << std::endl;
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, const gchar* uri, GError* error, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  if (!browser) return FALSE;
  g_object_set_data(G_OBJECT(view), kLoadFailedKey, GINT_TO_POINTER(1));
  const cef_errorcode_t code = LoadErrorCode(error);
  if (code == ERR_UNKNOWN_URL_SCHEME) OfferToDesktop(browser, uri);
  CefRefPtr<CefLoadHandler> handler = LoadHandlerOf(browser);
  if (!handler) return FALSE;  // WebKit's own error page
  // While the failure is reported the frame stands at the address it failed
  // to load, as it does once an error page is shown for it.
  browser->set_failed_url(uri ? uri : "");
  handler->OnLoadError(browser.get(), browser->GetMainFrame(), code, error->message, uri ? uri : "");
  browser->set_failed_url(std::string());
  return TRUE;
}

void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  CefRefPtr<CefLoadHandler> handler = LoadHandlerOf(browser);
  if (!handler) return;
  handler->OnRenderProcessTerminated(
      browser.get(), reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED : TS_PROCESS_WAS_KILLED);
}

}  // namespace

void ConnectPageEvents(WebKitWebView* view) {
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(OnUri), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
}

}  // namespace engine
