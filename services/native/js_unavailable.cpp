// The functions of `brelt` whose bodies this build does not have yet. Each
// throws an error that says so and does nothing else. A body that lands
// takes its function out of this file.
#include <string>

#include "services/native/js_functions.h"

namespace {

void NotAvailable(const char* name, CefString& exception) {
  exception = std::string("brelt.") + name + " is not available in this build";
}

}  // namespace

void JsKVCurl(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("KVCurl", exception);
}
void JsOpenLinkOtherBrowser(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception,
                            CefRefPtr<CefV8Value>&) {
  NotAvailable("openLinkOtherBrowser", exception);
}
