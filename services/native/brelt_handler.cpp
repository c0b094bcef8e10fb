// The native object and the dispatch of its functions.
#include "services/native/brelt_handler.h"

#include <map>

#include "services/native/js_functions.h"
#include "services/native/task_base.h"

namespace {

// The order in which Execute compares the names and the functions are made.
constexpr const char* kCreationOrder[] = {
    "download",    "getRenderJson", "upload",   "RTUpdateCheck", "updateCache", "KVCurl",          "updateRt",
    "openLinkOtherBrowser", "delInvalidCache", "saveToFile", "readFromFile", "isInCache", "multiFileUpload",
    "chooseFile"};

// The order in which the page enumerates the members of `brelt`.
constexpr const char* kMemberOrder[] = {
    "download",    "getRenderJson", "upload",   "KVCurl", "updateCache", "RTUpdateCheck",   "updateRt",
    "openLinkOtherBrowser", "delInvalidCache", "saveToFile", "readFromFile", "isInCache", "multiFileUpload",
    "chooseFile"};

}  // namespace

bool BreltHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (name == "download") {
    JsDownload(arguments, object, exception, retval);
  } else if (name == "getRenderJson") {
    JsGetRenderJson(arguments, object, exception);
  } else if (name == "upload") {
    JsUpload(arguments, object, exception);
  } else if (name == "RTUpdateCheck") {
    JsRTUpdateCheck(arguments, object, exception);
  } else if (name == "updateCache") {
    JsUpdateCache(arguments, object, exception);
  } else if (name == "KVCurl") {
    JsKVCurl(arguments, object, exception);
  } else if (name == "updateRt") {
    JsUpdateRt(arguments, object, exception);
  } else if (name == "openLinkOtherBrowser") {
    JsOpenLinkOtherBrowser(arguments, object, exception);
  } else if (name == "delInvalidCache") {
    JsDelInvalidCache(arguments, object, exception);
  } else if (name == "saveToFile") {
    JsSaveToFile(arguments, object, exception);
  } else if (name == "readFromFile") {
    JsReadFromFile(arguments, object, exception);
  } else if (name == "isInCache") {
    JsIsInCache(arguments, object, exception, retval);
  } else if (name == "multiFileUpload") {
    JsMultiFileUpload(arguments, object, exception);
  } else if (name == "chooseFile") {
    JsChooseFile(arguments, object, exception);
  } else {
    return false;
  }
  return true;
}

void BindNativeObject(CefRefPtr<CefV8Value> global) {
  CefRefPtr<CefV8Value> brelt = CefV8Value::CreateObject(nullptr);
  CefRefPtr<CefV8Handler> handler = new BreltHandler;
  std::map<std::string, CefRefPtr<CefV8Value>> functions;
  for (const char* name : kCreationOrder) functions[name] = CefV8Value::CreateFunction(name, handler);
  global->SetValue("brelt", brelt, V8_PROPERTY_ATTRIBUTE_NONE);
  for (const char* name : kMemberOrder) brelt->SetValue(name, functions[name], V8_PROPERTY_ATTRIBUTE_NONE);
}

void CallResultCallback(CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object, bool suc,
                        const std::string& info) {
  callback->ExecuteFunction(object, {CallbackTask::MakeResult(suc, info)});
}
