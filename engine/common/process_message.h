// Named messages between the browser process and its renderers; the
// arguments are a typed value list.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"
#include "engine/common/values.h"

namespace engine {

// What one message may carry: lists nested at most kMaxMessageListDepth deep
// (the argument list itself is the first level; a message between processes
// holds no deeper lists), and at most kMaxMessageEntries entries in all its
// lists together, so that no message freezes the process that reads it.
inline constexpr int kMaxMessageListDepth = 60;
inline constexpr size_t kMaxMessageEntries = size_t{1} << 20;

}  // namespace engine

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  bool IsValid() const { return true; }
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
