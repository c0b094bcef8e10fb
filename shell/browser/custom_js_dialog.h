// A page's alert, confirm and prompt as the platform's message boxes: alert
// and confirm show the page's text under the caption "Alert"; prompt is not
// offered and only says so. Before-unload dialogs stay the engine's own.
#pragma once

#include "engine/common/jsdialog_handler.h"
#include "engine/common/ref_counted.h"

class CustomJsDialog : public CefJSDialogHandler {
 public:
  bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url, const CefString& accept_lang,
                  JSDialogType dialog_type, const CefString& message_text, const CefString& default_prompt_text,
                  CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) override;
  void OnResetDialogState(CefRefPtr<CefBrowser> browser) override { (void)browser; }
  void OnDialogClosed(CefRefPtr<CefBrowser> browser) override { (void)browser; }

 private:
  IMPLEMENT_REFCOUNTING(CustomJsDialog);
};
