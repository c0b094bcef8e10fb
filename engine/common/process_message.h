// Named messages between the browser process and its renderers; the
// arguments are a typed value list.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"
#include "engine/common/values.h"

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return false; }
  CefRefPtr<CefProcessMessage> Copy() const;
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }

 private:
  CefProcessMessage(const CefString& name, CefRefPtr<CefListValue> arguments)
      : name_(name), arguments_(std::move(arguments)) {}

  CefString name_;
  CefRefPtr<CefListValue> arguments_;
  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
