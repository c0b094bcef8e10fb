// The native object `brelt` of every trusted page context: its fourteen
// functions share one handler per context, which hands each call to the body
// of its name.
#pragma once

#include <string>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_value.h"

class BreltHandler : public CefV8Handler {
 public:
  // True for the fourteen names, whatever the body did; false for any other.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(BreltHandler);
};

// Sets the object "brelt" with its fourteen functions on `global`, the global
// object of a new context.
void BindNativeObject(CefRefPtr<CefV8Value> global);

// Answers `callback` at once with {suc, info}, `object` as `this`. Only from
// within a body, while the page's context is the current one.
void CallResultCallback(CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object, bool suc,
                        const std::string& info);
