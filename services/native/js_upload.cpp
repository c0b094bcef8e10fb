// The body of "upload" (path, data, callback): the scene's working folder,
// the switch "dir", goes to the server's address for the path.
#include "services/global_switches.h"
#include "services/native/js_functions.h"
#include "services/native/upload_task.h"
#include "services/path_encoding.h"

void JsUpload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
              CefRefPtr<CefV8Value>&) {
  if (arguments.size() != 3 || !arguments[0]->IsString() || !arguments[1]->IsString() ||
      !arguments[2]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  const std::string url = ServerAddress() + arguments[0]->GetStringValue().ToString();
  TaskBase::Start(new UploadTask(CefV8Context::GetCurrentContext(), arguments[2], object,
                                 bx::ToWide(GlobalSwitchValue("dir")), url,
                                 arguments[1]->GetStringValue().ToString()));
}
