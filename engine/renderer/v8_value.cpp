// JavaScript values over JavaScriptCore's JSCValue.
#include "engine/renderer/v8_value.h"

#include <jsc/jsc.h>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/renderer_thread.h"
#include "engine/renderer/v8_context.h"

namespace {

JSCContext* CurrentJsc() {
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  return current ? current->jsc_context() : nullptr;
}

// Wraps a value that the caller owns a reference to, and drops that reference.
CefRefPtr<CefV8Value> Adopt(JSCValue* value) {
  CefRefPtr<CefV8Value> wrapped = CefV8Value::Wrap(value);
  if (value) g_object_unref(value);
  return wrapped;
}

JSCValuePropertyFlags FlagsOf(CefV8PropertyAttribute attribute) {
  int flags = 0;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
  return static_cast<JSCValuePropertyFlags>(flags);
}

// A number without fraction between `low` and `high`; -0 is none, as in V8.
bool IsWholeNumberIn(JSCValue* value, double low, double high) {
  if (!jsc_value_is_number(value)) return false;
  const double number = jsc_value_to_double(value);
  return number >= low && number <= high && std::trunc(number) == number && !(number == 0 && std::signbit(number));
}

// What a native function made by CreateFunction carries.
struct NativeFunction {
  CefString name;
  CefRefPtr<CefV8Handler> handler;
};

// The "length" of an array or of an arguments object.
int LengthOf(JSCValue* object) {
  JSCValue* length = jsc_value_object_get_property(object, "length");
  const int count = jsc_value_to_int32(length);
  g_object_unref(length);
  return count;
}

// A write to a frozen object or a fixed property leaves an exception pending:
// the write fails, as it does in V8, and the exception goes.
bool WriteFailed(JSCContext* jsc) {
  if (!jsc_context_get_exception(jsc)) return false;
  jsc_context_clear_exception(jsc);
  return true;
}

// The text with every byte that is not part of a UTF-8 sequence replaced by
// U+FFFD, as CEF's decoder does; JavaScriptCore would make the whole text
// empty. NUL bytes stay.
std::string ValidUtf8(const std::string& text) {
  const char* end = nullptr;
  if (g_utf8_validate_len(text.data(), text.size(), &end)) return text;
  std::string valid;
  size_t at = 0;
  while (at < text.size()) {
    g_utf8_validate_len(text.data() + at, text.size() - at, &end);
    const size_t good = static_cast<size_t>(end - (text.data() + at));
    valid.append(text, at, good);
    at += good;
    if (at == text.size()) break;
    valid += text[at] == '\0' ? std::string(1, '\0') : std::string("\xEF\xBF\xBD");
    ++at;
  }
  return valid;
}

// The text of a string value as UTF-8, NULs included.
std::string Utf8Of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// The number of UTF-16 units of a UTF-8 text: one per sequence, two for a
// sequence of four bytes.
int Utf16Length(const std::string& utf8) {
  int units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

// The entries of an arguments object.
CefV8ValueList ArgumentsOf(JSCValue* arguments) {
  CefV8ValueList list;
  const int count = LengthOf(arguments);
  list.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    list.push_back(Adopt(jsc_value_object_get_property_at_index(arguments, static_cast<guint>(i))));
  }
  return list;
}

// The parameters from index `first` on.
CefV8ValueList ArgumentsOf(GPtrArray* parameters, guint first) {
  CefV8ValueList list;
  list.reserve(parameters->len - first);
  for (guint i = first; i < parameters->len; ++i) {
    list.push_back(CefV8Value::Wrap(static_cast<JSCValue*>(g_ptr_array_index(parameters, i))));
  }
  return list;
}

// Runs the handler inside the context of the call; what the page gets back.
JSCValue* RunHandler(const NativeFunction& function, JSCContext* jsc, CefRefPtr<CefV8Context> context,
                     JSCValue* receiver, const CefV8ValueList& arguments) {
  CefRefPtr<CefV8Value> object = CefV8Value::Wrap(receiver);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  context->Enter();
  bool handled = true;
  try {
    handled = function.handler->Execute(function.name, object, arguments, retval, exception);
  } catch (const std::exception& error) {
    // No C++ exception may unwind through JavaScriptCore: the page gets it as an Error.
    exception = error.what();
  }
  context->Exit();
  context->KeepReceiver(receiver);
  if (handled && !exception.empty()) {
    jsc_context_throw(jsc, exception.c_str());
    return nullptr;
  }
  if (!handled || !retval) return jsc_value_new_undefined(jsc);
  return JSC_VALUE(g_object_ref(retval->jsc_value()));
}

// The context of the running call, or null (with the page's exception set)
// when it has been released.
CefRefPtr<CefV8Context> CallingContext(JSCContext* jsc, GPtrArray* parameters, guint least) {
  CefRefPtr<CefV8Context> context = CefV8Context::FromJsc(jsc);
  if (context && parameters->len >= least) return context;
  jsc_context_throw(jsc, "The page context of this function has been released");
  return nullptr;
}

// Called by the page through the wrapper of kHelpersScript as native(this, a, b, c)
// with up to three arguments.
JSCValue* RunNativeFunction(GPtrArray* parameters, gpointer data) {
  JSCContext* jsc = jsc_context_get_current();
  CefRefPtr<CefV8Context> context = CallingContext(jsc, parameters, 1);
  if (!context) return nullptr;
  return RunHandler(**static_cast<std::shared_ptr<NativeFunction>*>(data), jsc, context,
                    static_cast<JSCValue*>(g_ptr_array_index(parameters, 0)), ArgumentsOf(parameters, 1));
}

// Called through the same wrapper as native(this, arguments) with more arguments.
JSCValue* RunNativeFunctionWithList(GPtrArray* parameters, gpointer data) {
  JSCContext* jsc = jsc_context_get_current();
  CefRefPtr<CefV8Context> context = CallingContext(jsc, parameters, 2);
  if (!context) return nullptr;
  return RunHandler(**static_cast<std::shared_ptr<NativeFunction>*>(data), jsc, context,
                    static_cast<JSCValue*>(g_ptr_array_index(parameters, 0)),
                    ArgumentsOf(static_cast<JSCValue*>(g_ptr_array_index(parameters, 1))));
}

// A variadic JavaScriptCore function that runs `function`, which it shares.
JSCValue* NewNative(JSCContext* jsc, GCallback run, const std::shared_ptr<NativeFunction>& function) {
  return jsc_value_new_function_variadic(
      jsc, nullptr, run, new std::shared_ptr<NativeFunction>(function),
      [](gpointer data) { delete static_cast<std::shared_ptr<NativeFunction>*>(data); }, JSC_TYPE_VALUE);
}

}  // namespace

CefV8Value::CefV8Value(JSCValue* value) : value_(JSC_VALUE(g_object_ref(value))) {
  engine::RequireRendererThread("CefV8Value");
}

CefV8Value::~CefV8Value() {
  engine::RequireRendererThread("~CefV8Value");
  g_object_unref(value_);
}

CefRefPtr<CefV8Value> CefV8Value::Wrap(JSCValue* value) {
  return value ? CefRefPtr<CefV8Value>(new CefV8Value(value)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_null(jsc)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_boolean(jsc, value)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) { return CreateDouble(value); }

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_number(jsc, value)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  JSCContext* jsc = CurrentJsc();
  if (!jsc) return nullptr;
  // Through bytes, so that a text with an embedded NUL keeps its tail.
  const std::string text = ValidUtf8(value.ToString());
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  CefRefPtr<CefV8Value> created = Adopt(jsc_value_new_string_from_bytes(jsc, bytes));
  g_bytes_unref(bytes);
  return created;
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(std::nullptr_t) {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_object(jsc, nullptr, nullptr)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  JSCContext* jsc = CurrentJsc();
  if (!jsc) return nullptr;
  CefRefPtr<CefV8Value> array = Adopt(jsc_value_new_array(jsc, G_TYPE_NONE));
  if (length > 0) {
    JSCValue* size = jsc_value_new_number(jsc, length);
    jsc_value_object_set_property(array->value_, "length", size);
    g_object_unref(size);
  }
  return array;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context || !context->IsValid() || !handler) return nullptr;
  JSCContext* jsc = context->jsc_context();
  auto function = std::make_shared<NativeFunction>(NativeFunction{name, handler});
  JSCValue* native = NewNative(jsc, G_CALLBACK(RunNativeFunction), function);
  JSCValue* native_with_list = NewNative(jsc, G_CALLBACK(RunNativeFunctionWithList), function);
  JSCValue* label = jsc_value_new_string(jsc, name.c_str());
  JSCValue* parameters[] = {native, native_with_list, label};
  JSCValue* wrapped = jsc_value_function_callv(context->wrap_function(), 3, parameters);
  g_object_unref(label);
  g_object_unref(native_with_list);
  g_object_unref(native);
  return Adopt(wrapped);
}

bool CefV8Value::IsUndefined() const { return jsc_value_is_undefined(value_); }
bool CefV8Value::IsNull() const { return jsc_value_is_null(value_); }
bool CefV8Value::IsBool() const { return jsc_value_is_boolean(value_); }

bool CefV8Value::IsInt() const {
  return IsWholeNumberIn(value_, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

bool CefV8Value::IsDouble() const { return jsc_value_is_number(value_); }
bool CefV8Value::IsString() const { return jsc_value_is_string(value_); }
bool CefV8Value::IsObject() const { return jsc_value_is_object(value_); }
bool CefV8Value::IsArray() const { return jsc_value_is_array(value_); }
bool CefV8Value::IsFunction() const {
  if (callable_ == Callable::kUnknown) callable_ = jsc_value_is_function(value_) ? Callable::kYes : Callable::kNo;
  return callable_ == Callable::kYes;
}

bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) const {
  if (!that) return false;
  if (that->value_ == value_) return true;
  CefRefPtr<CefV8Context> context = CefV8Context::FromJsc(jsc_value_get_context(value_));
  if (!context || jsc_value_get_context(that->value_) != context->jsc_context()) return false;
  JSCValue* parameters[] = {value_, that->value_};
  JSCValue* same = jsc_value_function_callv(context->same_value_function(), 2, parameters);
  const bool result = same && jsc_value_to_boolean(same);
  if (same) g_object_unref(same);
  return result;
}

bool CefV8Value::GetBoolValue() const { return IsBool() && jsc_value_to_boolean(value_); }
int CefV8Value::GetIntValue() const { return IsDouble() ? jsc_value_to_int32(value_) : 0; }

double CefV8Value::GetDoubleValue() const { return IsDouble() ? jsc_value_to_double(value_) : 0.0; }

CefString CefV8Value::GetStringValue() const {
  engine::RequireRendererThread("CefV8Value::GetStringValue");
  if (!IsString()) return CefString();
  std::string text = Utf8Of(value_);
  // JavaScriptCore's UTF-8 stops at a lone surrogate, so a text that came out
  // shorter than it is gets its lone surrogates mended to U+FFFD first.
  if (Utf16Length(text) == LengthOf(value_)) return CefString(std::move(text));
  CefRefPtr<CefV8Context> context = CefV8Context::FromJsc(jsc_value_get_context(value_));
  if (!context) return CefString(std::move(text));
  JSCValue* mended = jsc_value_function_call(context->well_formed_function(), JSC_TYPE_VALUE, value_, G_TYPE_NONE);
  if (!mended) return CefString(std::move(text));
  text = Utf8Of(mended);
  g_object_unref(mended);
  return CefString(std::move(text));
}

bool CefV8Value::HasValue(const CefString& key) const {
  engine::RequireRendererThread("CefV8Value::HasValue");
  return IsObject() && jsc_value_object_has_property(value_, key.c_str());
}

bool CefV8Value::HasValue(int index) const {
  engine::RequireRendererThread("CefV8Value::HasValue");
  return index >= 0 && HasValue(CefString(std::to_string(index)));
}

bool CefV8Value::DeleteValue(const CefString& key) {
  engine::RequireRendererThread("CefV8Value::DeleteValue");
  return IsObject() && jsc_value_object_delete_property(value_, key.c_str());
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const {
  engine::RequireRendererThread("CefV8Value::GetValue");
  if (!IsObject()) return nullptr;
  return ValueUnlessGetterThrew(jsc_value_object_get_property(value_, key.c_str()));
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) const {
  engine::RequireRendererThread("CefV8Value::GetValue");
  if (!IsObject() || index < 0) return nullptr;
  return ValueUnlessGetterThrew(jsc_value_object_get_property_at_index(value_, static_cast<guint>(index)));
}

// A getter that threw leaves its exception pending in the page, and a native
// function that went on reading would throw it at the page after it had done
// its work. As in V8, the read gives no value instead, and the exception is
// kept on this value.
CefRefPtr<CefV8Value> CefV8Value::ValueUnlessGetterThrew(JSCValue* read) const {
  JSCContext* jsc = jsc_value_get_context(value_);
  JSCException* thrown = jsc_context_get_exception(jsc);
  if (!thrown) return Adopt(read);
  if (read) g_object_unref(read);
  exception_ = new CefV8Exception(jsc_exception_get_message(thrown));
  jsc_context_clear_exception(jsc);
  return nullptr;
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, CefV8PropertyAttribute attribute) {
  engine::RequireRendererThread("CefV8Value::SetValue");
  if (!IsObject() || !value) return false;
  jsc_value_object_define_property_data(value_, key.c_str(), FlagsOf(attribute), value->value_);
  return !WriteFailed(jsc_value_get_context(value_));
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> value) {
  engine::RequireRendererThread("CefV8Value::SetValue");
  if (!IsObject() || !value || index < 0) return false;
  jsc_value_object_set_property_at_index(value_, static_cast<guint>(index), value->value_);
  return !WriteFailed(jsc_value_get_context(value_));
}

bool CefV8Value::GetKeys(std::vector<CefString>& keys) const {
  engine::RequireRendererThread("CefV8Value::GetKeys");
  keys.clear();
  if (!IsObject()) return false;
  gchar** names = jsc_value_object_enumerate_properties(value_);
  for (gchar** name = names; name && *name; ++name) keys.emplace_back(*name);
  g_strfreev(names);
  return true;
}

int CefV8Value::GetArrayLength() const {
  engine::RequireRendererThread("CefV8Value::GetArrayLength");
  return IsArray() ? LengthOf(value_) : 0;
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                  const CefV8ValueList& arguments) {
  return ExecuteFunctionWithContext(CefV8Context::FromJsc(jsc_value_get_context(value_)), object, arguments);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments) {
  engine::RequireRendererThread("CefV8Value::ExecuteFunction");
  exception_ = nullptr;
  if (!IsFunction() || !context || !context->IsValid()) return nullptr;
  JSCContext* jsc = context->jsc_context();
  // With a receiver: apply(function, receiver, arguments...). The arguments
  // go as the call's own, never through an array that native code fills in
  // the page: a setter on Array.prototype could refuse the entries and leave
  // no array at all.
  std::vector<JSCValue*> list;
  if (object) list = {value_, object->value_};
  for (const CefRefPtr<CefV8Value>& argument : arguments) {
    if (argument) list.push_back(argument->value_);
  }
  // The page may let the context go while it runs (a callback that removes
  // its own frame), and with it the context's helper: held until the call is back.
  JSCValue* called = JSC_VALUE(g_object_ref(object ? context->apply_function() : value_));
  JSCValue* result = jsc_value_function_callv(called, static_cast<guint>(list.size()), list.data());
  g_object_unref(called);
  if (CefRefPtr<CefV8Exception> thrown = context->PendingException()) {
    if (result) g_object_unref(result);
    jsc_context_clear_exception(jsc);
    exception_ = thrown;
    return nullptr;
  }
  return Adopt(result);
}
