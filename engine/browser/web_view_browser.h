// A browser of the browser process: one WebKitWebView, its main frame, and the
// host operations on its window. The engine creates one per CefBrowserHost::
// CreateBrowser and one per popup that a page opens.
#pragma once

#include <string>

#include "engine/browser/browser_host.h"
#include "engine/browser/settings.h"
#include "engine/common/browser.h"
#include "engine/common/client.h"
#include "engine/common/frame.h"
#include "engine/common/ref_counted.h"

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace engine {

class WebViewBrowser : public CefBrowser, public CefBrowserHost {
 public:
  // Becomes the browser of `view` for as long as the view exists.
  WebViewBrowser(WebKitWebView* view, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                 bool is_popup);
  ~WebViewBrowser() override;

  WebKitWebView* web_view() const { return view_; }
  CefRefPtr<CefClient> client() const { return client_; }
  const CefBrowserSettings& settings() const { return settings_; }
  // True once the page has agreed to close (or the close was forced).
  bool closing() const { return closing_; }

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return is_popup_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  // Defined with the process messages.
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void ParentWindowWillClose() override {}
  void CloseBrowser(bool force_close) override;
  CefWindowHandle GetWindowHandle() override;
  bool IsWindowRenderingDisabled() override { return false; }
  void SetMouseCursorChangeDisabled(bool disabled) override;
  // Defined with the developer tools.
  CefString GetDevToolsURL(bool http_scheme) override;

  // What the renderer last said about the page's focus.
  bool focus_on_editable_field() const { return focus_on_editable_field_; }
  void set_focus_on_editable_field(bool editable) { focus_on_editable_field_ = editable; }
  // While set, the main frame's address (a load that failed is being reported).
  const std::string& failed_url() const { return failed_url_; }
  void set_failed_url(const std::string& url) { failed_url_ = url; }
  // The address the view showed when it went; empty while it lives.
  const std::string& last_url() const { return last_url_; }

  // Reports the new browser to its client; then the browser counts as open
  // until its view goes.
  void AnnounceCreated();
  // The top-level window that holds the view, or null.
  GtkWidget* Toplevel() const;

 private:
  class MainFrame;

  static void OnClose(WebKitWebView* view, WebViewBrowser* self);
  static void OnRealize(GtkWidget* view, WebViewBrowser* self);
  // With cursor changes disabled, undoes each cursor the page sets on the view.
  void WatchCursor();
  static void OnDestroy(GtkWidget* view, WebViewBrowser* self);
  // The page agreed to close: ask the client, then close the top-level window.
  void ProceedWithClose();
  // A close waits until the page has handled what was sent before it.
  void AskThePageToCloseOnceItHasHandledWhatWasSent();
  static void OnThePageHasHandledUpToHere(GObject* view, GAsyncResult* result, void* data);
  static int OnWaitForThePageOver(void* data);
  void StopWaitForThePage();
  void CloseToplevel();
  // The view is being destroyed: the last word to the client.
  void Gone();

  WebKitWebView* view_;
  CefRefPtr<CefClient> client_;
  CefBrowserSettings settings_;
  bool is_popup_;
  int identifier_;
  CefRefPtr<CefFrame> main_frame_;
  bool announced_ = false;
  bool closing_ = false;
  bool cursor_change_disabled_ = false;
  bool focus_on_editable_field_ = false;
  std::string failed_url_;
  std::string last_url_;
  unsigned long cursor_watch_ = 0;  // handler on the view's GdkWindow, or 0
  // The closes asked for so far; only the page's answer to the last one
  // closes it. The timer that ends the wait regardless (0 when no close waits).
  unsigned long close_questions_ = 0;
  unsigned int wait_for_the_page_ = 0;

  IMPLEMENT_REFCOUNTING(WebViewBrowser);
};

// The browser of `view`; empty when the view is not (or no longer) a browser's.
CefRefPtr<WebViewBrowser> WebViewBrowserOf(WebKitWebView* view);

// CefBrowserHost::CreateBrowser: a new view in the window `window_info` names,
// loading `url`; false when the engine has not started.
bool CreateWebViewBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                          const CefBrowserSettings& settings);

}  // namespace engine
