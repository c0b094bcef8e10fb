// TEMPORARY: the renderer's messages are not handled yet; the renderer work
// replaces this whole file with the real dispatch.
#include "shell/client_handler.h"

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  return false;
}
