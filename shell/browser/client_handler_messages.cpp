// The renderer's messages as the browser's client receives them: the
// editable-focus notice, the open-file dialog of "choosefile" and its answer,
// and the update request; other names go to the process-message delegates.
#include "engine/browser/browser_host.h"
#include "engine/common/process_message.h"
#include "engine/common/task.h"
#include "shell/browser/brelt_file_dialog_callback.h"
#include "shell/browser/client_handler.h"
#include "shell/browser/update_launch.h"

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  REQUIRE_UI_THREAD();
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  if (name == "ClientRenderer.FocusedNodeChanged") {
    focus_on_editable_field_ = arguments->GetBool(0);
    return true;
  }
  if (name == "choosefile") {
    // A request without an id gets the empty id.
    CefRefPtr<BreltFileDialogCallback> callback = new BreltFileDialogCallback(arguments->GetString(0), browser);
    browser->GetHost()->RunFileDialog(FILE_DIALOG_OPEN, CefString(), CefString(), std::vector<CefString>(),
                                      callback.get());
    return true;
  }
  if (name == "updateRt") {
    LaunchUpdate(browser, arguments->GetString(0));
    return true;
  }
  for (const auto& delegate : process_message_delegates_) {
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  return false;
}
