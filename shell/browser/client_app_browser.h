// The application object of the browser process: it adjusts the command line,
// names the cookie schemes and passes the browser's valued switches on to each
// child process.
#pragma once

#include <set>
#include <vector>

#include "engine/common/browser_process_handler.h"
#include "engine/common/cef_string.h"
#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"
#include "shell/common/client_app.h"

class ClientAppBrowser : public ClientApp, public CefBrowserProcessHandler {
 public:
  // Receives the browser-process events after the application object's own work.
  class BrowserDelegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnContextInitialized(CefRefPtr<ClientAppBrowser> app) { (void)app; }
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<ClientAppBrowser> app,
                                            CefRefPtr<CefCommandLine> command_line) {
      (void)app, (void)command_line;
    }
    virtual void OnRenderProcessThreadCreated(CefRefPtr<ClientAppBrowser> app, CefRefPtr<CefListValue> extra_info) {
      (void)app, (void)extra_info;
    }
  };
  typedef std::set<CefRefPtr<BrowserDelegate>> BrowserDelegateSet;

  ClientAppBrowser();

  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

 private:
  BrowserDelegateSet browser_delegates_;
  std::vector<CefString> cookieable_schemes_;

  IMPLEMENT_REFCOUNTING(ClientAppBrowser);
};
