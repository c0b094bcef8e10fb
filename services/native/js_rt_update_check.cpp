// The body of brelt.RTUpdateCheck(callback): starts the update check, whose
// answer reaches the callback later.
#include "services/native/check_rt_update_task.h"
#include "services/native/js_functions.h"

void JsRTUpdateCheck(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                     CefRefPtr<CefV8Value>&) {
  if (arguments.empty()) {
    exception = "arguments is null!";
    return;
  }
  if (!arguments[0]->IsFunction()) {
    exception = "argument is not a function!";
    return;
  }
  TaskBase::Start(new CheckRtUpdateTask(CefV8Context::GetCurrentContext(), arguments[0], object));
}
