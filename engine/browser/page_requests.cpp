// What a page asks of the user: script dialogs (alert, confirm, prompt) for
// the client's JavaScript-dialog handler, the position for its geolocation
// handler. Before-unload dialogs and other permissions keep WebKit's own
// handling.
#include <webkit2/webkit2.h>

#include "engine/browser/gobject_ptr.h"
#include "engine/browser/view_signals.h"
#include "engine/browser/web_view_browser.h"
#include "engine/common/geolocation_handler.h"
#include "engine/common/jsdialog_handler.h"

namespace engine {

namespace {

// Answers one script dialog; only while the signal's handler runs, since the
// dialog is WebKit's for that long only.
class ScriptDialogCallback : public CefJSDialogCallback {
 public:
  // The dialog is not referenced, so the pointer is valid only until Detach clears it.
  explicit ScriptDialogCallback(WebKitScriptDialog* dialog) : dialog_(dialog) {}
  // Confirm and before-unload dialogs take `success`. A prompt takes the text only when `success`
  // is true, and an alert takes nothing. After Detach, the call does nothing.
  void Continue(bool success, const CefString& user_input) override {
    if (!dialog_) return;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog_);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog_, success);
    else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && success)
      webkit_script_dialog_prompt_set_text(dialog_, user_input.c_str());
  }
  void Detach() { dialog_ = nullptr; }

 private:
  WebKitScriptDialog* dialog_;
  IMPLEMENT_REFCOUNTING(ScriptDialogCallback);
};

// Only alert, confirm and prompt are mapped; for any other type it returns false, and
// OnScriptDialog leaves that dialog to WebKit.
bool DialogType(WebKitScriptDialogType type, cef_jsdialog_type_t* result) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      *result = JSDIALOGTYPE_ALERT;
      return true;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      *result = JSDIALOGTYPE_CONFIRM;
      return true;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      *result = JSDIALOGTYPE_PROMPT;
      return true;
    default:
      return false;
  }
}

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  CefRefPtr<CefJSDialogHandler> handler =
      browser && browser->client() ? browser->client()->GetJSDialogHandler() : nullptr;
  cef_jsdialog_type_t type;
  if (!handler || !DialogType(webkit_script_dialog_get_dialog_type(dialog), &type)) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  // Only a prompt has default text; the other dialogs pass an empty string.
  const char* prompt_text = type == JSDIALOGTYPE_PROMPT ? webkit_script_dialog_prompt_get_default_text(dialog) : "";
  CefRefPtr<ScriptDialogCallback> callback = new ScriptDialogCallback(dialog);
  bool suppress = false;
  const bool handled = handler->OnJSDialog(browser.get(), uri ? uri : "", CefString(), type,
                                           webkit_script_dialog_get_message(dialog), prompt_text, callback.get(),
                                           suppress);
  // A later answer would touch a dialog that WebKit has closed; a dialog the
  // handler kept without answering ends as cancelled.
  callback->Detach();
  // A suppressed dialog also counts as handled, so WebKit shows nothing for it. FALSE lets WebKit
  // show its own dialog.
  return handled || suppress;
}

// Holds its own reference to the request, so an answer may come after the signal returns. The
// request is answered once, since Continue clears request_ and later calls, including the
// destructor's, find it empty.
class PermissionCallback : public CefGeolocationCallback {
 public:
  explicit PermissionCallback(WebKitPermissionRequest* request)
      : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
  // Unanswered, the request is refused.
  ~PermissionCallback() override {
    // When the last reference goes without a Continue, the request is denied.
    if (request_) webkit_permission_request_deny(request_.get());
  }
  void Continue(bool allow) override {
    if (!request_) return;
    if (allow)
      webkit_permission_request_allow(request_.get());
    else
      webkit_permission_request_deny(request_.get());
    // Dropping the reference also marks the request as answered.
    request_.reset();
  }

 private:
  GObjectPtr<WebKitPermissionRequest> request_;
  IMPLEMENT_REFCOUNTING(PermissionCallback);
};

gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Only geolocation is offered to the client. FALSE keeps WebKit's handling for every other
  // permission.
  if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return FALSE;
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  CefRefPtr<CefGeolocationHandler> handler =
      browser && browser->client() ? browser->client()->GetGeolocationHandler() : nullptr;
  if (!handler) return FALSE;
  // One counter serves every view of the process and starts at 1: the first request gets 1, the
  // next gets 2, whichever view asks.
  static int next_request_id = 0;
  const char* uri = webkit_web_view_get_uri(view);
  handler->OnRequestGeolocationPermission(browser.get(), uri ? uri : "", ++next_request_id,
                                          new PermissionCallback(request));
  // TRUE tells WebKit the request will be answered later through the callback the handler now
  // holds.
  return TRUE;
}

}  // namespace

void ConnectPageRequests(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(OnPermissionRequest), nullptr);
}

}  // namespace engine
