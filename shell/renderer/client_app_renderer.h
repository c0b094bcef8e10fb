// The application object of a render process: it registers the message
// extension, binds the native object into each new trusted context and hands
// every render-process event to its render delegates.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/common/cef_string.h"
#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"
#include "engine/common/render_process_handler.h"
#include "shell/common/client_app.h"

class CefV8Value;

// One object plays both roles: GetRenderProcessHandler returns it, so the render-process events
// arrive at the same instance that holds the callback map and the delegates.
class ClientAppRenderer : public ClientApp, public CefRenderProcessHandler {
 public:
  // Receives the render-process events, with the calling application object first.
  class RenderDelegate : public virtual CefBaseRefCounted {
   public:
    // Every event has an empty default, so a delegate overrides only the events it uses; the
    // (void) casts keep unused-parameter warnings quiet. CefBaseRefCounted is a virtual base, so a
    // delegate that also derives from another ref-counted interface still has a single count,
    // which the concrete delegate supplies, as ClientRenderDelegate does with
    // IMPLEMENT_REFCOUNTING.
    virtual void OnRenderThreadCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefListValue> extra_info) {
      (void)app, (void)extra_info;
    }
    virtual void OnWebKitInitialized(CefRefPtr<ClientAppRenderer> app) { (void)app; }
    // The browser comes with the event, so a delegate can key per-browser state by it and drop
    // that state in OnBrowserDestroyed.
    virtual void OnBrowserCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser) {
      (void)app, (void)browser;
    }
    virtual void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser) {
      (void)app, (void)browser;
    }
    virtual bool OnBeforeNavigation(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                    NavigationType navigation_type, bool is_redirect) {
      (void)app, (void)browser, (void)frame, (void)request, (void)navigation_type, (void)is_redirect;
      // A delegate that does not override this gives false for every navigation, whatever its type
      // and whether or not it is a redirect.
      return false;
    }
    virtual void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
      (void)app, (void)browser, (void)frame, (void)context;
    }
    // State kept per context, such as the trust entry that IsTrustedContext holds until
    // ForgetTrustOf, is due to be dropped here; that entry holds a reference to the context and
    // would otherwise keep it alive.
    virtual void OnContextReleased(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
      (void)app, (void)browser, (void)frame, (void)context;
    }
    virtual void OnUncaughtException(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                                     CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack_trace) {
      (void)app, (void)browser, (void)frame, (void)context, (void)exception, (void)stack_trace;
    }
    // `node` can be null; ClientRenderDelegate counts a null node as not editable.
    virtual void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) {
      (void)app, (void)browser, (void)frame, (void)node;
    }
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
      (void)app, (void)browser, (void)source_process, (void)message;
      // The default leaves every message unclaimed.
      return false;
    }
  };
  // A std::set holds a delegate added twice only once, and it iterates in the order of its
  // comparison, not in the order the delegates were installed.
  typedef std::set<CefRefPtr<RenderDelegate>> RenderDelegateSet;

  ClientAppRenderer();

  // Keeps `function` for browser messages named `message_name` to the browser
  // `browser_id`; an existing entry for that pair stays and `function` is dropped.
  void SetMessageCallback(const std::string& message_name, int browser_id, CefRefPtr<CefV8Context> context,
                          CefRefPtr<CefV8Value> function);
  // True when an entry for the pair existed and was removed.
  bool RemoveMessageCallback(const std::string& message_name, int browser_id);

  // The CefRefPtr made from `this` adds to the one count declared at the end of the class, so the
  // handler and the application are the same living object.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                          NavigationType navigation_type, bool is_redirect) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack_trace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // Fills `render_delegates` with the delegates of the system.
  static void InstallRenderDelegates(RenderDelegateSet& render_delegates);

 private:
  // (message name, browser identifier) -> (context of the registration, function)
  typedef std::map<std::pair<std::string, int>, std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>>
      CallbackMap;

  // Keyed by the (name, browser id) pair, so each pair has at most one function. The CefRefPtrs
  // keep the registering context and the function alive until RemoveMessageCallback erases the
  // entry.
  CallbackMap callback_map_;
  RenderDelegateSet render_delegates_;

  // This gives the one reference count shared by both bases, ClientApp and
  // CefRenderProcessHandler.
  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
};
