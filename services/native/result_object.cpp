// The {suc, info} result object.
#include "services/native/result_object.h"

// Both members are set on a plain object, "suc" before "info", so the page enumerates them in that
// order.
CefRefPtr<CefV8Value> MakeResult(bool suc, const std::string& info) {
  CefRefPtr<CefV8Value> result = CefV8Value::CreateObject(nullptr);
  result->SetValue("suc", CefV8Value::CreateBool(suc), V8_PROPERTY_ATTRIBUTE_NONE);
  result->SetValue("info", CefV8Value::CreateString(info), V8_PROPERTY_ATTRIBUTE_NONE);
  return result;
}
