// The body of "multiFileUpload" (path, description, fields, [options,]
// callback): the listed files, packed, go to the server's address for the path.
#include "services/default_server.h"
#include "services/global_switches.h"
#include "services/native/js_functions.h"
#include "services/native/multi_file_upload_task.h"

namespace {

bool AllStrings(const CefV8ValueList& arguments, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!arguments[i]->IsString()) return false;
  }
  return true;
}

}  // namespace

void JsMultiFileUpload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                       CefRefPtr<CefV8Value>&) {
  const size_t count = arguments.size();
  if ((count != 4 && count != 5) || !AllStrings(arguments, count - 1) || !arguments[count - 1]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  // Without the switch the server is the host name alone; libcurl takes it as HTTP.
  const std::string url = ServerAddressOr(brelt::kDefaultServerHost) + arguments[0]->GetStringValue().ToString();
  const std::string options = count == 5 ? arguments[3]->GetStringValue().ToString() : std::string();
  TaskBase::Start(new MultiFileUploadTask(CefV8Context::GetCurrentContext(), arguments[count - 1], object, url,
                                          arguments[2]->GetStringValue().ToString(), options,
                                          arguments[1]->GetStringValue().ToString()));
}
