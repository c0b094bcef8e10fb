// The functions of `brelt` whose bodies this build does not have yet. Each
// throws an error that says so and does nothing else. A body that lands
// takes its function out of this file.
#include <string>

#include "services/native/js_functions.h"

namespace {

// Only sets the exception text; for "upload" it reads "brelt.upload is not available in this
// build". retval is never touched.
void NotAvailable(const char* name, CefString& exception) {
  exception = std::string("brelt.") + name + " is not available in this build";
}

}  // namespace

// The name passed is the one the page calls, "download", not the C++ name.
void JsDownload(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("download", exception);
}
void JsGetRenderJson(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("getRenderJson", exception);
}
void JsUpload(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("upload", exception);
}
void JsRTUpdateCheck(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("RTUpdateCheck", exception);
}
// No argument is looked at, so valid and invalid calls get the same exception and no callback ever
// runs.
void JsUpdateCache(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("updateCache", exception);
}
void JsDelInvalidCache(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("delInvalidCache", exception);
}
void JsSaveToFile(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("saveToFile", exception);
}
void JsReadFromFile(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("readFromFile", exception);
}
// Throws even for valid arguments, where the implemented body would answer false or true in
// retval.
void JsIsInCache(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  NotAvailable("isInCache", exception);
}
void JsMultiFileUpload(const CefV8ValueList&, CefRefPtr<CefV8Value>, CefString& exception, CefRefPtr<CefV8Value>&) {
  // Like the nine bodies above it, it does nothing beyond setting the exception.
  NotAvailable("multiFileUpload", exception);
}
