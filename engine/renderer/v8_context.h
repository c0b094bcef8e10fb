// A JavaScript context of the renderer: the global scope of one document of
// one frame (or a standalone JavaScriptCore context in tests). Contexts are
// made and released by the render process; a released context can no longer
// be entered, so late callbacks into a page that has gone do nothing.
#pragma once

#include <vector>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_value.h"

struct _JSCContext;
class CefBrowser;
class CefFrame;

class CefV8Context : public virtual CefBaseRefCounted {
 public:
  // The innermost entered context of this thread (a native function's call
  // enters its own context), or null.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static bool InContext();

  bool IsValid() const { return !released_; }
  CefRefPtr<CefBrowser> GetBrowser() const;
  CefRefPtr<CefFrame> GetFrame() const;
  CefRefPtr<CefV8Value> GetGlobal() const;
  // False for a released context. Every successful Enter needs its Exit.
  bool Enter();
  bool Exit();
  bool IsSame(CefRefPtr<CefV8Context> that) const;
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception);

  // The engine's side: make the context of a JavaScriptCore context (this also
  // prepares the private helpers that the values need, so it must run before
  // the page's own scripts), find the live context of one, and release it.
  static CefRefPtr<CefV8Context> Create(_JSCContext* context, CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame);
  static CefRefPtr<CefV8Context> FromJsc(_JSCContext* context);
  void MarkReleased();
  _JSCContext* jsc_context() const { return context_; }
  // What the last script threw in this context, still pending there; null
  // when it threw nothing.
  CefRefPtr<CefV8Exception> PendingException() const;

  // Private helpers of this context, kept where the page cannot reach them.
  // apply(function, receiver, arguments...): the call with that receiver.
  _JSCValue* apply_function() const { return apply_; }
  _JSCValue* wrap_function() const { return wrap_; }
  _JSCValue* same_value_function() const { return same_value_; }
  // The text with each lone surrogate replaced by U+FFFD.
  _JSCValue* well_formed_function() const { return well_formed_; }
  // Keeps the receiver of the latest native call until the next one or the
  // release: a page calls its native functions on the same object, and
  // JavaScriptCore hands out a value that is still held without making it anew.
  void KeepReceiver(_JSCValue* receiver);

 private:
  CefV8Context(_JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  ~CefV8Context() override;

  _JSCContext* context_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  _JSCValue* apply_ = nullptr;
  _JSCValue* wrap_ = nullptr;
  _JSCValue* same_value_ = nullptr;
  _JSCValue* well_formed_ = nullptr;
  _JSCValue* receiver_ = nullptr;
  // undefined, null, true and false, held for the same reason as the receiver:
  // native code makes them on nearly every call.
  std::vector<_JSCValue*> kept_;
  bool released_ = false;
  IMPLEMENT_REFCOUNTING(CefV8Context);
};
