// The native object and the dispatch of its functions.
#include "services/native/brelt_handler.h"

#include "services/native/native_functions.h"
#include "services/native/result_object.h"

bool BreltHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>& retval, CefString& exception) {
  // FindNativeFunction returns null for a name outside the table; returning false then leaves the
  // call unhandled by this handler.
  const NativeFunction* function = FindNativeFunction(name.ToString());
  if (!function) return false;
  // The body reports failure through `exception` and any value through `retval`; Execute itself
  // ignores both.
  function->body(arguments, object, exception, retval);
  return true;
}

void BindNativeObject(CefRefPtr<CefV8Value> global) {
  CefRefPtr<CefV8Value> brelt = CefV8Value::CreateObject(nullptr);
  CefRefPtr<CefV8Handler> handler = new BreltHandler;
  CefRefPtr<CefV8Value> functions[kNativeFunctionCount];
  // The functions are made in creation_rank order, not table order: the table is scanned once per
  // rank, from 0 to kNativeFunctionCount - 1, and each entry whose rank matches fills that slot.
  for (std::size_t rank = 0; rank < kNativeFunctionCount; ++rank) {
    for (const NativeFunction& function : kNativeFunctions) {
      if (function.creation_rank == rank) functions[rank] = CefV8Value::CreateFunction(function.name, handler);
    }
  }
  global->SetValue("brelt", brelt, V8_PROPERTY_ATTRIBUTE_NONE);
  for (const NativeFunction& function : kNativeFunctions) {
    // The properties are set in table order, each taking the function made for its own rank.
    brelt->SetValue(function.name, functions[function.creation_rank], V8_PROPERTY_ATTRIBUTE_NONE);
  }
}

void CallResultCallback(CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object, bool suc,
                        const std::string& info) {
  // The callback gets exactly one argument, the object that MakeResult builds from `suc` and
  // `info`.
  callback->ExecuteFunction(object, {MakeResult(suc, info)});
}
