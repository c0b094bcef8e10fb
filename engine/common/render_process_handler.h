// Events of a render process that the application object may handle. The
// JavaScript, DOM and request types are defined by the renderer side.
#pragma once

#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"

// Declared only: the default handlers take these as CefRefPtr parameters and let them go, and
// CefRefPtr copies and releases through its stored counting base, so no definition is needed here.
class CefBrowser;
class CefDOMNode;
class CefFrame;
class CefListValue;
class CefProcessMessage;
class CefRequest;
class CefV8Context;
class CefV8Exception;
class CefV8StackTrace;

// AddRef, Release and GetRefCt stay pure, so an object can only be made of a subclass that
// supplies them, as IMPLEMENT_REFCOUNTING does. Every handler below defaults to doing nothing or
// answering false, so a subclass overrides only the events it wants.
class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_navigation_type_t NavigationType;

  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) { (void)extra_info; }
  virtual void OnWebKitInitialized() {}
  // The browser comes by value, so the call holds its own reference to it until it returns.
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
  // True cancels the navigation.
  virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, NavigationType navigation_type,
                                  bool is_redirect) {
    (void)browser, (void)frame, (void)request, (void)navigation_type, (void)is_redirect;
    // The default lets every navigation go ahead.
    return false;
  }
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stack_trace) {
    (void)browser, (void)frame, (void)context, (void)exception, (void)stack_trace;
  }
  // `node` is empty when no node has the focus.
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {
    (void)browser, (void)frame, (void)node;
  }
  // True when the message was handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)source_process, (void)message;
    // The default reports every message as unhandled.
    return false;
  }
};
