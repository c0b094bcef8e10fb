// JavaScript values of the renderer, handlers of native functions and the
// exceptions that scripts throw, over the JavaScriptCore GLib API. A value is
// touched on the renderer thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

struct _JSCValue;
class CefV8Context;
class CefV8Handler;
class CefV8Exception;
class CefV8Value;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

enum CefV8PropertyAttribute {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

// Runs the native functions made by CefV8Value::CreateFunction. `object` is the
// `this` of the call. A non-empty `exception` is thrown in the page as an Error
// whose message is the text; otherwise `retval` (undefined when unset) is the
// call's result. Returning false leaves the call's result undefined.
class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

// What a script threw.
class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  explicit CefV8Exception(const CefString& message) : message_(message) {}

  CefString GetMessage() const { return message_; }

 private:
  CefString message_;
  IMPLEMENT_REFCOUNTING(CefV8Exception);
};

class CefV8Value : public virtual CefBaseRefCounted {
 public:
  // The Create functions make the value in the current context
  // (CefV8Context::GetCurrentContext) and answer null outside of any context.
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  // A plain object; accessors are not supported, so none may be given.
  static CefRefPtr<CefV8Value> CreateObject(std::nullptr_t accessor = nullptr);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

  bool IsValid() const { return value_ != nullptr; }
  bool IsUndefined() const;
  bool IsNull() const;
  bool IsBool() const;
  // A number that is integral and fits 32 bits (not -0).
  bool IsInt() const;
  // Any number.
  bool IsDouble() const;
  bool IsString() const;
  // Also true for arrays and functions.
  bool IsObject() const;
  bool IsArray() const;
  bool IsFunction() const;
  bool IsSame(CefRefPtr<CefV8Value> that) const;

  bool GetBoolValue() const;
  int GetIntValue() const;
  double GetDoubleValue() const;
  // Empty for a value that is not a string.
  CefString GetStringValue() const;

  // Objects: properties keep the order in which they were first set. GetValue
  // answers null when a getter threw (see HasException).
  bool HasValue(const CefString& key) const;
  bool HasValue(int index) const;
  bool DeleteValue(const CefString& key);
  CefRefPtr<CefV8Value> GetValue(const CefString& key) const;
  CefRefPtr<CefV8Value> GetValue(int index) const;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, CefV8PropertyAttribute attribute);
  bool SetValue(int index, CefRefPtr<CefV8Value> value);
  // The enumerable property names, in enumeration order.
  bool GetKeys(std::vector<CefString>& keys) const;
  int GetArrayLength() const;

  // Calls the function with `object` as `this` (none: a plain call). Answers
  // null when the function threw; the exception is then kept on this value.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments);
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments);
  bool HasException() const { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() const { return exception_; }

  // The engine's own access to the JavaScriptCore value (a borrowed pointer).
  _JSCValue* jsc_value() const { return value_; }
  // Takes a new reference to the value; null for null.
  static CefRefPtr<CefV8Value> Wrap(_JSCValue* value);

 private:
  explicit CefV8Value(_JSCValue* value);
  ~CefV8Value() override;
  // Takes over `read`, the result of a property read of this object.
  CefRefPtr<CefV8Value> ValueUnlessGetterThrew(_JSCValue* read) const;

  _JSCValue* value_;
  mutable CefRefPtr<CefV8Exception> exception_;  // also set by the reads of GetValue
  // Whether the value is a function, once asked: a callback is asked when a
  // native function takes it and again when it is called, and the answer,
  // which cannot change, costs JavaScriptCore more than a whole property write.
  enum class Callable : unsigned char { kUnknown, kYes, kNo };
  mutable Callable callable_ = Callable::kUnknown;
  IMPLEMENT_REFCOUNTING(CefV8Value);
};
