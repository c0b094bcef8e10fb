// The application object of every brelt process. In the browser process it
// adjusts the command line, names the cookie schemes and passes the browser's
// valued switches on to each child process; in a render process it registers
// the message extension, binds the native object into each new context and
// hands every render-process event to its render delegates.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/app.h"
#include "engine/common/browser_process_handler.h"
#include "engine/common/cef_string.h"
#include "engine/common/cef_types.h"
#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"
#include "engine/common/render_process_handler.h"

class CefV8Value;

class ClientApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
 public:
  // Receives the browser-process events after ClientApp's own work.
  class BrowserDelegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnContextInitialized(CefRefPtr<ClientApp> app) { (void)app; }
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<ClientApp> app, CefRefPtr<CefCommandLine> command_line) {
      (void)app, (void)command_line;
    }
    virtual void OnRenderProcessThreadCreated(CefRefPtr<ClientApp> app, CefRefPtr<CefListValue> extra_info) {
      (void)app, (void)extra_info;
    }
  };
  typedef std::set<CefRefPtr<BrowserDelegate>> BrowserDelegateSet;

  // Receives the render-process events, with the calling ClientApp first.
  class RenderDelegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<ClientApp> app, CefRefPtr<CefListValue> extra_info) {
      (void)app, (void)extra_info;
    }
    virtual void OnWebKitInitialized(CefRefPtr<ClientApp> app) { (void)app; }
    virtual void OnBrowserCreated(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser) { (void)app, (void)browser; }
    virtual void OnBrowserDestroyed(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser) {
      (void)app, (void)browser;
    }
    virtual bool OnBeforeNavigation(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                    NavigationType navigation_type, bool is_redirect) {
      (void)app, (void)browser, (void)frame, (void)request, (void)navigation_type, (void)is_redirect;
      return false;
    }
    virtual void OnContextCreated(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
      (void)app, (void)browser, (void)frame, (void)context;
    }
    virtual void OnContextReleased(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
      (void)app, (void)browser, (void)frame, (void)context;
    }
    virtual void OnUncaughtException(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                                     CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack_trace) {
      (void)app, (void)browser, (void)frame, (void)context, (void)exception, (void)stack_trace;
    }
    virtual void OnFocusedNodeChanged(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) {
      (void)app, (void)browser, (void)frame, (void)node;
    }
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientApp> app, CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
      (void)app, (void)browser, (void)source_process, (void)message;
      return false;
    }
  };
  typedef std::set<CefRefPtr<RenderDelegate>> RenderDelegateSet;

  ClientApp();

  // Keeps `function` for browser messages named `message_name` to the browser
  // `browser_id`; an existing entry for that pair stays and `function` is dropped.
  void SetMessageCallback(const std::string& message_name, int browser_id, CefRefPtr<CefV8Context> context,
                          CefRefPtr<CefV8Value> function);
  // True when an entry for the pair existed and was removed.
  bool RemoveMessageCallback(const std::string& message_name, int browser_id);

  // CefApp
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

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

  // Fills `render_delegates` with the delegates of the system (defined with them).
  static void InstallRenderDelegates(RenderDelegateSet& render_delegates);

 private:
  // (message name, browser identifier) -> (context of the registration, function)
  typedef std::map<std::pair<std::string, int>, std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>>
      CallbackMap;

  CallbackMap callback_map_;
  BrowserDelegateSet browser_delegates_;
  RenderDelegateSet render_delegates_;
  std::vector<CefString> cookieable_schemes_;

  IMPLEMENT_REFCOUNTING(ClientApp);
};
