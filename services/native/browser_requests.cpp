// The two functions that the browser process carries out: "chooseFile" (the
// open-file dialog) and "updateRt" (the update download and launch). Each
// sends its request through the process's BrowserRequestSender, which calls
// the page's callback when the browser replies.
#include "services/native/browser_requests.h"

#include <stdexcept>

#include "services/native/js_functions.h"

namespace {

BrowserRequestSender* g_sender = nullptr;

void SendBrowserRequest(const char* request, const CefV8ValueList& arguments, CefString& exception) {
  if (arguments.empty() || !arguments[0]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  if (!g_sender) throw std::logic_error("no sender of browser requests in this process");
  g_sender->SendRequest(request, CefV8Context::GetCurrentContext(), arguments[0]);
}

}  // namespace

void SetBrowserRequestSender(BrowserRequestSender* sender) { g_sender = sender; }

void JsChooseFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>, CefString& exception,
                  CefRefPtr<CefV8Value>&) {
  SendBrowserRequest("choosefile", arguments, exception);
}

void JsUpdateRt(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  SendBrowserRequest("updateRt", arguments, exception);
}
