// Script dialogs as message boxes without owner window.
#include "shell/browser/custom_js_dialog.h"

#include "platform/message_box.h"

namespace {

constexpr char kAlertCaption[] = "Alert";
constexpr char kPromptCaption[] = "Prompt";
constexpr char kPromptRefused[] = "not support prompt dialog";

}  // namespace

bool CustomJsDialog::OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
                                const CefString& accept_lang, JSDialogType dialog_type,
                                const CefString& message_text, const CefString& default_prompt_text,
                                CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) {
  (void)browser, (void)origin_url, (void)accept_lang, (void)default_prompt_text;
  // Set first, so every branch that returns false keeps the engine from showing its own dialog;
  // only the answered confirm below clears it.
  suppress_message = true;
  switch (dialog_type) {
    case JSDIALOGTYPE_ALERT:
      platform::ShowMessageBox(kAlertCaption, message_text);
      // An alert needs no answer, so the callback is not used.
      return false;
    case JSDIALOGTYPE_CONFIRM: {
      const platform::MessageBoxAnswer answer =
          platform::ShowMessageBox(kAlertCaption, message_text, platform::MessageBoxButtons::kOkCancel);
      // kNone means neither OK nor Cancel came back, so nothing is passed to the callback and the
      // confirm is dropped like an alert.
      if (answer == platform::MessageBoxAnswer::kNone) return false;
      // OK continues the page's script with true; any other answer gives false.
      callback->Continue(answer == platform::MessageBoxAnswer::kOk, message_text);
      // Cleared because the answer went through the callback, and returning true tells the engine
      // this handler took the dialog over.
      suppress_message = false;
      return true;
    }
    case JSDIALOGTYPE_PROMPT:
      // The page's default text is ignored and the callback is not used; the box only states that
      // prompts are not supported.
      platform::ShowMessageBox(kPromptCaption, kPromptRefused);
      return false;
  }
  // A type not matched above also ends here, with the message suppressed and no answer given.
  return false;
}
