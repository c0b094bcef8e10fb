// The update download and launch is not part of this build yet: the request
// is answered at once with a failure that says so, so that the page's
// callback hears of it. The update work replaces this file.
#include "shell/browser/update_launch.h"

#include "engine/common/process_message.h"

void LaunchUpdate(CefRefPtr<CefBrowser> browser, const CefString& callback_id) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("updateRt");
  CefRefPtr<CefListValue> arguments = reply->GetArgumentList();
  arguments->SetString(0, callback_id);
  arguments->SetBool(1, false);
  arguments->SetString(2, "updateRt is not available in this build");
  browser->SendProcessMessage(PID_RENDERER, reply);
}
