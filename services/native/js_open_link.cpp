// "openLinkOtherBrowser": the page opens an address in the user's default web
// browser instead of the embedded one.
#include "services/native/js_functions.h"
#include "services/native/link_targets_task.h"

void JsOpenLinkOtherBrowser(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>, CefString& exception,
                            CefRefPtr<CefV8Value>&) {
  if (arguments.empty() || !arguments[0]->IsString()) {
    exception = "arguments type error!";
    return;
  }
  TaskBase::Start(new LinkTargetsTask(arguments[0]->GetStringValue().ToString()));
}
