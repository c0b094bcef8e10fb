// Browsers over WebKitWebView: creation in the embedder's window, popups in
// windows of their own, and the close sequence (the page agrees, the client's
// DoClose decides, the top-level window goes, OnBeforeClose ends it).
#include "engine/browser/web_view_browser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <memory>

#include "engine/browser/browser_view.h"
#include "engine/browser/gobject_ptr.h"
#include "engine/browser/life_span_handler.h"
#include "engine/browser/process_messages.h"
#include "engine/browser/view_signals.h"
#include "engine/browser/web_engine.h"
#include "engine/common/task.h"
#include "engine/ipc/user_message_codec.h"

namespace engine {

namespace {

// The view keeps a pointer to its browser under this key.
constexpr char kBrowserKey[] = "brelt-browser";
// How long a close waits at most for the page to take the messages sent
// before it (see AskThePageToCloseOnceItHasHandledWhatWasSent): long enough
// for a callback's own synchronous work on a busy machine, short enough that
// a page whose script never returns does not keep its window open.
constexpr unsigned kWaitForThePageSeconds = 10;
// Size of a popup's window when the page asks for none.
constexpr int kDefaultPopupWidth = 800;
constexpr int kDefaultPopupHeight = 600;

CefRefPtr<CefLifeSpanHandler> LifeSpanHandlerOf(CefRefPtr<CefClient> client) {
  return client ? client->GetLifeSpanHandler() : nullptr;
}

void PlaceInParent(GtkWidget* view, const CefWindowInfo& window_info) {
  GtkWidget* parent = window_info.parent_window;
  if (GTK_IS_LAYOUT(parent)) {
    gtk_layout_put(GTK_LAYOUT(parent), view, window_info.rect.x, window_info.rect.y);
    gtk_widget_set_size_request(view, window_info.rect.width, window_info.rect.height);
  } else {
    gtk_container_add(GTK_CONTAINER(parent), view);
  }
  gtk_widget_show(view);
}

// A top-level window of the engine's own for a browser without a parent.
GtkWidget* NewOwnWindow(GtkWidget* view, const CefPopupFeatures& features) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), features.widthSet ? features.width : kDefaultPopupWidth,
                              features.heightSet ? features.height : kDefaultPopupHeight);
  if (features.xSet && features.ySet) gtk_window_move(GTK_WINDOW(window), features.x, features.y);
  gtk_container_add(GTK_CONTAINER(window), view);
  return window;
}

CefPopupFeatures FeaturesOf(WebKitWebView* popup) {
  CefPopupFeatures features;
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(popup);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  if (geometry.width > 0) features.width = geometry.width, features.widthSet = true;
  if (geometry.height > 0) features.height = geometry.height, features.heightSet = true;
  return features;
}

void AnnounceLater(CefRefPtr<WebViewBrowser> browser) {
  CefPostTask(TID_UI, MakeTask([browser] { browser->AnnounceCreated(); }));
}

}  // namespace

// The main frame as the browser process sees it.
class WebViewBrowser::MainFrame : public CefFrame {
 public:
  explicit MainFrame(WebViewBrowser* browser) : browser_(browser) {}

  bool IsMain() override { return true; }
  CefString GetURL() override {
    if (!browser_->failed_url().empty()) return browser_->failed_url();
    WebKitWebView* view = browser_->web_view();
    if (!view) return browser_->last_url();
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? CefString(uri) : CefString();
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void LoadURL(const CefString& url) override {
    if (WebKitWebView* view = browser_->web_view()) webkit_web_view_load_uri(view, url.c_str());
  }
  void LoadString(const CefString& html, const CefString& url) override {
    if (WebKitWebView* view = browser_->web_view()) webkit_web_view_load_html(view, html.c_str(), url.c_str());
  }
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int) override {
    if (WebKitWebView* view = browser_->web_view())
      webkit_web_view_evaluate_javascript(view, code.c_str(), static_cast<gssize>(code.length()), nullptr,
                                          script_url.c_str(), nullptr, nullptr, nullptr);
  }

 private:
  WebViewBrowser* browser_;  // the frame lives no longer than its browser
  IMPLEMENT_REFCOUNTING(MainFrame);
};

WebViewBrowser::WebViewBrowser(WebKitWebView* view, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                               bool is_popup)
    : view_(view),
      client_(client),
      settings_(settings),
      is_popup_(is_popup),
      identifier_(static_cast<int>(webkit_web_view_get_page_id(view))),
      main_frame_(new MainFrame(this)) {
  // The view holds a reference to its browser until the view is destroyed.
  AddRef();
  g_object_set_data(G_OBJECT(view), kBrowserKey, this);
  g_signal_connect(view, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(view, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(view, "realize", G_CALLBACK(OnRealize), this);
}

WebViewBrowser::~WebViewBrowser() = default;

bool WebViewBrowser::IsSame(CefRefPtr<CefBrowser> that) { return that.get() == static_cast<CefBrowser*>(this); }

GtkWidget* WebViewBrowser::Toplevel() const {
  if (!view_) return nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  return gtk_widget_is_toplevel(toplevel) ? toplevel : nullptr;
}

CefWindowHandle WebViewBrowser::GetWindowHandle() { return view_ ? GTK_WIDGET(view_) : nullptr; }

void WebViewBrowser::SetMouseCursorChangeDisabled(bool disabled) {
  cursor_change_disabled_ = disabled;
  if (view_ && gtk_widget_get_realized(GTK_WIDGET(view_))) WatchCursor();
}

// WebKit names no page's own address on its inspector server: a page's
// developer tools are reached from the server's list of inspectable pages.
CefString WebViewBrowser::GetDevToolsURL(bool http_scheme) {
  const std::string address = InspectorAddress();
  if (!http_scheme || address.empty()) return CefString();
  return "http://" + address + "/";
}

void WebViewBrowser::OnRealize(GtkWidget*, WebViewBrowser* self) {
  self->cursor_watch_ = 0;  // a new GdkWindow
  self->WatchCursor();
}

namespace {

gboolean ResetCursor(gpointer data) {
  auto* window = static_cast<GdkWindow*>(data);
  if (gdk_window_get_cursor(window)) gdk_window_set_cursor(window, nullptr);
  return G_SOURCE_REMOVE;
}

// WebKit shows the page's cursor by setting it on the view's window; setting
// none there leaves the window's default. GDK is still applying the page's
// cursor while it reports the change, so the reset follows right after.
void KeepDefaultCursor(GdkWindow* window, GParamSpec*, gpointer) {
  if (gdk_window_get_cursor(window))
    g_idle_add_full(G_PRIORITY_HIGH, ResetCursor, g_object_ref(window), g_object_unref);
}

}  // namespace

void WebViewBrowser::WatchCursor() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!window) return;
  if (cursor_change_disabled_ && !cursor_watch_) {
    cursor_watch_ = g_signal_connect(window, "notify::cursor", G_CALLBACK(KeepDefaultCursor), nullptr);
    KeepDefaultCursor(window, nullptr, nullptr);
  } else if (!cursor_change_disabled_ && cursor_watch_) {
    g_signal_handler_disconnect(window, cursor_watch_);
    cursor_watch_ = 0;
  }
}

void WebViewBrowser::AnnounceCreated() {
  if (announced_ || !view_) return;
  announced_ = true;
  if (CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(client_)) handler->OnAfterCreated(this);
}

void WebViewBrowser::CloseBrowser(bool force_close) {
  if (!view_) return;
  if (force_close) {
    StopWaitForThePage();
    ProceedWithClose();
    return;
  }
  AskThePageToCloseOnceItHasHandledWhatWasSent();
}

namespace {

using BrowserHold = CefRefPtr<WebViewBrowser>;

void DropHold(void* hold) { delete static_cast<BrowserHold*>(hold); }

// A question of the close for the page: whose, and which one.
struct HandledUpToHere {
  BrowserHold browser;
  unsigned long number;
};

}  // namespace

// An answer sent just before a close must reach the page first, as it would
// on one ordered channel. WebKit does not see to that: the page is asked
// whether it may close, but the view goes anyway when the page has not
// answered within a fraction of a second, and a page whose script is still
// running (or whose process is slow to get to it) then never handles what was
// sent to it. So the page is first asked whether it has handled everything
// sent so far, and asked to close once it says so, or once the wait is over.
// A later close asks again, to cover what was sent since.
void WebViewBrowser::AskThePageToCloseOnceItHasHandledWhatWasSent() {
  const unsigned long number = ++close_questions_;
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kHandledUpToHereUserMessage, nullptr), nullptr,
                                       OnThePageHasHandledUpToHere,
                                       new HandledUpToHere{BrowserHold(this), number});
  if (wait_for_the_page_ == 0)
    wait_for_the_page_ = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kWaitForThePageSeconds, OnWaitForThePageOver,
                                                    new BrowserHold(this), DropHold);
}

void WebViewBrowser::OnThePageHasHandledUpToHere(GObject* view, GAsyncResult* result, void* data) {
  std::unique_ptr<HandledUpToHere> question(static_cast<HandledUpToHere*>(data));
  GError* error = nullptr;
  GObjectPtr<WebKitUserMessage> reply(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error));
  // A page that cannot answer any more (its web process ended) has nothing
  // left to handle either: the close goes on.
  if (error) g_error_free(error);
  WebViewBrowser* self = question->browser.get();
  if (!self->view_ || self->wait_for_the_page_ == 0 || question->number != self->close_questions_) return;
  self->StopWaitForThePage();
  webkit_web_view_try_close(self->view_);  // "close" follows once the page agrees
}

int WebViewBrowser::OnWaitForThePageOver(void* data) {
  WebViewBrowser* self = static_cast<BrowserHold*>(data)->get();
  self->wait_for_the_page_ = 0;  // the source ends with this call
  if (self->view_) {
    std::cerr << "brelt: the page has not handled the messages sent before its close; closing it anyway" << std::endl;
    webkit_web_view_try_close(self->view_);
  }
  return G_SOURCE_REMOVE;
}

void WebViewBrowser::StopWaitForThePage() {
  if (wait_for_the_page_ == 0) return;
  CefRefPtr<WebViewBrowser> keep(this);  // the timer may hold the last reference
  g_source_remove(wait_for_the_page_);
  wait_for_the_page_ = 0;
}

void WebViewBrowser::OnClose(WebKitWebView*, WebViewBrowser* self) { self->ProceedWithClose(); }

void WebViewBrowser::ProceedWithClose() {
  if (closing_ || !view_) return;
  closing_ = true;
  CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(client_);
  if (handler && handler->DoClose(this)) return;  // the client closes it itself
  CloseToplevel();
}

void WebViewBrowser::CloseToplevel() {
  GtkWidget* toplevel = Toplevel();
  if (!toplevel) {
    gtk_widget_destroy(GTK_WIDGET(view_));
    return;
  }
  // A close request, as the window manager would send it: the embedder's window
  // decides for itself, the engine's own popup window lets it through.
  gtk_window_close(GTK_WINDOW(toplevel));
}

void WebViewBrowser::OnDestroy(GtkWidget*, WebViewBrowser* self) { self->Gone(); }

void WebViewBrowser::Gone() {
  if (!view_) return;
  CefRefPtr<WebViewBrowser> keep(this);
  // The client's last word still sees the address the browser showed (a
  // handler that keeps a per-address record forgets it by that address).
  const char* uri = webkit_web_view_get_uri(view_);
  last_url_ = uri ? uri : "";
  g_object_set_data(G_OBJECT(view_), kBrowserKey, nullptr);
  g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
  StopWaitForThePage();
  if (announced_) {
    if (CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(client_)) handler->OnBeforeClose(this);
  }
  Release();  // the view's reference
}

// Popups ---------------------------------------------------------------------

namespace {

// A window of the engine's own, closed by the user, first asks its browser to close.
gboolean OnOwnWindowDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  CefRefPtr<CefBrowser> browser = GetBrowserOfWebView(view);
  auto* web_browser = static_cast<WebViewBrowser*>(browser.get());
  if (!web_browser || web_browser->closing()) return FALSE;
  web_browser->CloseBrowser(false);
  return TRUE;
}

// Shows a browser without a parent in a top-level window of the engine's own.
void ShowInOwnWindow(WebKitWebView* view, const CefPopupFeatures& features) {
  GtkWidget* window = NewOwnWindow(GTK_WIDGET(view), features);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnOwnWindowDelete), view);
  gtk_widget_show_all(window);
}

// WebKit has the popup ready: it gets its window now.
void OnPopupReadyToShow(WebKitWebView* popup, gpointer) {
  if (!GetBrowserOfWebView(popup) || gtk_widget_get_parent(GTK_WIDGET(popup))) return;
  ShowInOwnWindow(popup, FeaturesOf(popup));
}

GtkWidget* OnCreatePopup(WebKitWebView* opener_view, WebKitNavigationAction* action, gpointer);

// Makes `view` a browser of `client`, as every browser is made, the embedder's
// and each popup: it may open popups of its own, it goes into the parent
// window when it has one (else into a window of its own, a popup's once WebKit
// has it ready), it carries process messages, and its client hears of it.
CefRefPtr<WebViewBrowser> Attach(WebKitWebView* view, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                                 bool is_popup, const CefWindowInfo& window_info) {
  CefRefPtr<WebViewBrowser> browser = new WebViewBrowser(view, client, settings, is_popup);
  g_signal_connect(view, "create", G_CALLBACK(OnCreatePopup), nullptr);
  if (window_info.parent_window)
    PlaceInParent(GTK_WIDGET(view), window_info);
  else if (is_popup)
    g_signal_connect(view, "ready-to-show", G_CALLBACK(OnPopupReadyToShow), nullptr);
  else
    ShowInOwnWindow(view, CefPopupFeatures());
  ConnectProcessMessages(view, browser, client);
  ConnectPageEvents(view);
  ConnectInputEvents(view);
  ConnectPageRequests(view);
  ConnectContextMenu(view);
  AnnounceLater(browser);
  return browser;
}

GtkWidget* OnCreatePopup(WebKitWebView* opener_view, WebKitNavigationAction* action, gpointer) {
  CefRefPtr<CefBrowser> opener = GetBrowserOfWebView(opener_view);
  auto* web_opener = static_cast<WebViewBrowser*>(opener.get());
  if (!web_opener) return nullptr;

  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  CefWindowInfo window_info;
  CefRefPtr<CefClient> client = web_opener->client();
  CefBrowserSettings settings = web_opener->settings();
  bool no_javascript_access = false;
  CefRefPtr<CefLifeSpanHandler> handler = LifeSpanHandlerOf(client);
  if (handler && handler->OnBeforePopup(opener, opener->GetMainFrame(), target ? target : "", CefString(),
                                        CefPopupFeatures(), window_info, client, settings, &no_javascript_access))
    return nullptr;  // cancelled

  auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener_view));
  GObjectPtr<WebKitSettings> web_settings(NewWebSettings(settings));
  webkit_web_view_set_settings(popup, web_settings.get());
  Attach(popup, client, settings, /*is_popup=*/true, window_info);
  return GTK_WIDGET(popup);
}

}  // namespace

// Messages to the renderer ---------------------------------------------------

bool WebViewBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_RENDERER || !message || !view_) return false;
  GVariant* packed = ProcessMessageToVariant(*message);
  if (!packed) return false;
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kProcessMessageUserMessage, packed), nullptr,
                                       nullptr, nullptr);
  return true;
}

// Creation -------------------------------------------------------------------

CefRefPtr<WebViewBrowser> WebViewBrowserOf(WebKitWebView* view) {
  if (!view) return nullptr;
  return static_cast<WebViewBrowser*>(g_object_get_data(G_OBJECT(view), kBrowserKey));
}

bool CreateWebViewBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                          const CefBrowserSettings& settings) {
  WebKitWebContext* context = SharedWebContext();
  if (!context) return false;
  GObjectPtr<WebKitSettings> web_settings(NewWebSettings(settings));
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", web_settings.get(), nullptr));
  Attach(view, client, settings, /*is_popup=*/false, window_info);
  if (!url.empty()) webkit_web_view_load_uri(view, url.c_str());
  return true;
}

}  // namespace engine
