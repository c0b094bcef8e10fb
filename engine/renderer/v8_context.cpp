// JavaScript contexts over JavaScriptCore: the entered-context stack of the
// renderer thread, the registry of live contexts and the private helpers that
// let native code call functions with a receiver and make named functions.
#include "engine/renderer/v8_context.h"

#include <jsc/jsc.h>

#include <map>
#include <vector>

#include "engine/common/browser.h"
#include "engine/renderer/renderer_thread.h"

namespace {

// Contexts entered on this thread, innermost last.
std::vector<CefRefPtr<CefV8Context>>& EnteredStack() {
  static thread_local std::vector<CefRefPtr<CefV8Context>> stack;
  return stack;
}

// The live (not released) context of each JavaScriptCore context.
std::map<JSCContext*, CefV8Context*>& LiveContexts() {
  static std::map<JSCContext*, CefV8Context*> contexts;
  return contexts;
}

// Taken from the context before any page script runs, so that a page that
// replaces Reflect.apply or Object.defineProperty changes nothing here. The
// first calls a function with a receiver; its arguments arrive as a rest
// array, which is made without assignments, so that setters that a page puts
// on Array.prototype never see (nor swallow) them.
// The second makes a named function of two natives: the first takes the
// receiver and up to three arguments as they are, which is how pages call,
// the second the receiver and the arguments object, for longer calls. Handing
// the arguments over one by one spares native code an object for the list
// and a read of its length on every call. Like a native function, it declares
// no parameters (its length is 0).
constexpr char kHelpersScript[] = R"JS((function (apply, defineProperty, is, toWellFormed) {
  return [
    function (f, receiver, ...list) { return apply(f, receiver, list); },
    function (native, nativeWithList, name) {
      var f = function (a, b, c) {
        switch (arguments.length) {
          case 0: return native(this);
          case 1: return native(this, a);
          case 2: return native(this, a, b);
          case 3: return native(this, a, b, c);
          default: return nativeWithList(this, arguments);
        }
      };
      defineProperty(f, 'name', { value: name });
      defineProperty(f, 'length', { value: 0 });
      return f;
    },
    is,
    function (text) { return apply(toWellFormed, text, []); }
  ];
})(Reflect.apply, Object.defineProperty, Object.is, String.prototype.toWellFormed))JS";

JSCValue* TakeHelper(JSCValue* helpers, guint index) {
  return jsc_value_object_get_property_at_index(helpers, index);
}

}  // namespace

CefV8Context::CefV8Context(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    : context_(JSC_CONTEXT(g_object_ref(context))), browser_(std::move(browser)), frame_(std::move(frame)) {
  JSCValue* helpers = jsc_context_evaluate(context_, kHelpersScript, -1);
  apply_ = TakeHelper(helpers, 0);
  wrap_ = TakeHelper(helpers, 1);
  same_value_ = TakeHelper(helpers, 2);
  well_formed_ = TakeHelper(helpers, 3);
  g_object_unref(helpers);
  kept_ = {jsc_value_new_undefined(context_), jsc_value_new_null(context_), jsc_value_new_boolean(context_, TRUE),
           jsc_value_new_boolean(context_, FALSE)};
}

CefV8Context::~CefV8Context() {
  MarkReleased();
  g_object_unref(context_);
}

CefRefPtr<CefV8Context> CefV8Context::Create(JSCContext* context, CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame) {
  CefRefPtr<CefV8Context> created(new CefV8Context(context, std::move(browser), std::move(frame)));
  CefV8Context*& live = LiveContexts()[context];
  if (live) live->MarkReleased();
  live = created.get();
  return created;
}

CefRefPtr<CefV8Context> CefV8Context::FromJsc(JSCContext* context) {
  auto found = LiveContexts().find(context);
  return found == LiveContexts().end() ? nullptr : CefRefPtr<CefV8Context>(found->second);
}

void CefV8Context::MarkReleased() {
  if (released_) return;
  released_ = true;
  auto found = LiveContexts().find(context_);
  if (found != LiveContexts().end() && found->second == this) LiveContexts().erase(found);
  for (JSCValue** helper : {&apply_, &wrap_, &same_value_, &well_formed_, &receiver_}) {
    if (*helper) g_object_unref(*helper);
    *helper = nullptr;
  }
  for (JSCValue* value : kept_) g_object_unref(value);
  kept_.clear();
}

void CefV8Context::KeepReceiver(JSCValue* receiver) {
  if (released_ || receiver == receiver_) return;
  if (receiver_) g_object_unref(receiver_);
  receiver_ = JSC_VALUE(g_object_ref(receiver));
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  auto& stack = EnteredStack();
  return stack.empty() ? nullptr : stack.back();
}


bool CefV8Context::InContext() { return !EnteredStack().empty(); }

CefRefPtr<CefBrowser> CefV8Context::GetBrowser() const { return browser_; }

CefRefPtr<CefFrame> CefV8Context::GetFrame() const { return frame_; }

CefRefPtr<CefV8Value> CefV8Context::GetGlobal() const {
  JSCValue* global = jsc_context_get_global_object(context_);
  CefRefPtr<CefV8Value> wrapped = CefV8Value::Wrap(global);
  g_object_unref(global);
  return wrapped;
}

bool CefV8Context::Enter() {
  engine::RequireRendererThread("CefV8Context::Enter");
  if (released_) return false;
  EnteredStack().push_back(this);
  return true;
}

bool CefV8Context::Exit() {
  engine::RequireRendererThread("CefV8Context::Exit");
  auto& stack = EnteredStack();
  if (stack.empty() || stack.back().get() != this) return false;
  stack.pop_back();
  return true;
}

bool CefV8Context::IsSame(CefRefPtr<CefV8Context> that) const {
  return that && that->context_ == context_;
}

CefRefPtr<CefV8Exception> CefV8Context::PendingException() const {
  JSCException* thrown = jsc_context_get_exception(context_);
  if (!thrown) return nullptr;
  return new CefV8Exception(jsc_exception_get_message(thrown));
}

bool CefV8Context::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                        CefRefPtr<CefV8Exception>& exception) {
  engine::RequireRendererThread("CefV8Context::Eval");
  retval = nullptr;
  exception = nullptr;
  if (!Enter()) return false;
  JSCValue* result = jsc_context_evaluate(context_, code.c_str(), -1);
  exception = PendingException();
  if (exception) {
    jsc_context_clear_exception(context_);
  } else {
    retval = CefV8Value::Wrap(result);
  }
  if (result) g_object_unref(result);
  Exit();
  return exception == nullptr;
}
