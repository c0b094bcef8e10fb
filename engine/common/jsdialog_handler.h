// How a browser's client shows a page's alert, confirm and prompt.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

enum cef_jsdialog_type_t {
  JSDIALOGTYPE_ALERT = 0,
  JSDIALOGTYPE_CONFIRM,
  JSDIALOGTYPE_PROMPT,
};

class CefJSDialogCallback : public virtual CefBaseRefCounted {
 public:
  // `success` is the page's OK; `user_input` the answer of a prompt.
  virtual void Continue(bool success, const CefString& user_input) = 0;
};

class CefJSDialogHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_jsdialog_type_t JSDialogType;

  // True: the dialog is the handler's, answered through `callback`. False with
  // `suppress_message` set: the dialog is over, as if cancelled. False without
  // it: the engine shows its own dialog.
  virtual bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
                          const CefString& accept_lang, JSDialogType dialog_type, const CefString& message_text,
                          const CefString& default_prompt_text, CefRefPtr<CefJSDialogCallback> callback,
                          bool& suppress_message) {
    (void)browser, (void)origin_url, (void)accept_lang, (void)dialog_type, (void)message_text,
        (void)default_prompt_text, (void)callback, (void)suppress_message;
    return false;
  }
  virtual void OnResetDialogState(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual void OnDialogClosed(CefRefPtr<CefBrowser> browser) { (void)browser; }
};
