// The answer to a page's "choosefile" request once its dialog is dismissed.
#include "shell/browser/brelt_file_dialog_callback.h"

#include <utility>

#include "engine/common/process_message.h"

BreltFileDialogCallback::BreltFileDialogCallback(const CefString& callback_id, CefRefPtr<CefBrowser> browser)
    : callback_id_(callback_id), browser_(std::move(browser)) {}

void BreltFileDialogCallback::OnFileDialogDismissed(CefRefPtr<CefBrowserHost> browser_host,
                                                    const std::vector<CefString>& file_paths) {
  (void)browser_host;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("choosefile");
  message->GetArgumentList()->SetString(0, callback_id_);
  // A cancelled dialog answers with no path (a null), so that the renderer
  // forgets the request instead of keeping it, and its callback, for the
  // rest of the page's life; the callback is not called.
  if (file_paths.empty())
    message->GetArgumentList()->SetNull(1);
  else
    message->GetArgumentList()->SetString(1, file_paths[0]);
  browser_->SendProcessMessage(PID_RENDERER, message);
}
