// The two functions that the browser process carries out: "chooseFile" (the
// open-file dialog) and "updateRt" (the update download and launch). Each
// sends its request through the render delegate, which calls the page's
// callback when the browser replies.
#include "engine/renderer/v8_context.h"
#include "services/native/js_functions.h"
#include "shell/brelt_render_delegate.h"

namespace {

void SendBrowserRequest(const char* request, const CefV8ValueList& arguments, CefString& exception) {
  if (arguments.empty() || !arguments[0]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  brelt::RenderDelegate::GetInstance()->SendRequest(request, CefV8Context::GetCurrentContext(), arguments[0]);
}

}  // namespace

void JsChooseFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception) {
  (void)object;
  SendBrowserRequest("choosefile", arguments, exception);
}

void JsUpdateRt(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception) {
  (void)object;
  SendBrowserRequest("updateRt", arguments, exception);
}
