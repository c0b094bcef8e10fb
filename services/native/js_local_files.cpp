// The bodies of "getRenderJson", "saveToFile" and "readFromFile": the paths
// come from the arguments and from the switches "dir" and "file".
#include "services/app_paths.h"
#include "services/global_switches.h"
#include "services/native/js_functions.h"
#include "services/native/local_file_tasks.h"
#include "services/path_encoding.h"

namespace {

// (callback) or (text, callback): false for anything else.
bool CallbackOrTextAndCallback(const CefV8ValueList& arguments) {
  // Both accepted shapes put the callback last, so callers can take it with arguments.back()
  // whichever shape came in.
  return (arguments.size() == 1 && arguments[0]->IsFunction()) ||
         (arguments.size() == 2 && arguments[0]->IsString() && arguments[1]->IsFunction());
}

// Only an empty value gives the fallback; a value of spaces is kept as it stands.
std::string ValueOr(const std::string& value, const std::string& fallback) { return value.empty() ? fallback : value; }

}  // namespace

void JsGetRenderJson(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                     CefRefPtr<CefV8Value>&) {
  if (!CallbackOrTextAndCallback(arguments)) {
    exception = "arguments type error!";
    return;
  }
  // With only a callback, the key handed to the task is "root"; with ("menu", cb), it is "menu".
  const std::string key = arguments.size() == 2 ? arguments[0]->GetStringValue().ToString() : "root";
  // No fallback folder applies to "dir" here, unlike saveToFile: an empty switch gives
  // "/render.json".
  TaskBase::Start(new RenderJsonTask(CefV8Context::GetCurrentContext(), arguments.back(), object,
                                     GlobalSwitchValue("dir") + "/render.json", key));
}

void JsSaveToFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                  CefRefPtr<CefV8Value>&) {
  // Arguments past the second are accepted and ignored.
  if (arguments.size() < 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  // An empty "dir" switch falls back to the program folder, turned into UTF-8 text.
  const std::string folder = ValueOr(GlobalSwitchValue("dir"), bx::ToUtf8(AppPaths::GetInstance()->programFolder));
  // The task gets the folder, the file name ("temp.json" when the switch is empty) and the page's
  // text, in that order.
  TaskBase::Start(new SaveToFileTask(CefV8Context::GetCurrentContext(), arguments[1], object, folder,
                                     ValueOr(GlobalSwitchValue("file"), "temp.json"),
                                     arguments[0]->GetStringValue().ToString()));
}

void JsReadFromFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                    CefRefPtr<CefV8Value>&) {
  if (!CallbackOrTextAndCallback(arguments)) {
    exception = "arguments type error!";
    return;
  }
  // A given path is used as it stands; otherwise "dir" and "file" are joined with "/", so both
  // empty give just "/".
  const std::string path = arguments.size() == 2 ? arguments[0]->GetStringValue().ToString()
                                                  : GlobalSwitchValue("dir") + "/" + GlobalSwitchValue("file");
  TaskBase::Start(new ReadFromFileTask(CefV8Context::GetCurrentContext(), arguments.back(), object, path));
}
