// "KVCurl": the page runs curl with an argument list of its own choosing and
// gets curl's output through a callback.
#include <string>
#include <vector>

#include "services/native/curl_task.h"
#include "services/native/js_functions.h"

void JsKVCurl(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
              CefRefPtr<CefV8Value>&) {
  if (arguments.size() != 2 || !arguments[0]->IsArray() || !arguments[1]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  // Each element is one argument; one that is not a string is an empty one.
  std::vector<std::string> list;
  const int length = arguments[0]->GetArrayLength();
  for (int index = 0; index < length; ++index) {
    CefRefPtr<CefV8Value> element = arguments[0]->GetValue(index);
    list.push_back(element ? element->GetStringValue().ToString() : std::string());
  }
  TaskBase::Start(new CurlTask(CefV8Context::GetCurrentContext(), object, arguments[1], std::move(list)));
}
