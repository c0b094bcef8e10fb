// TEMPORARY: empty render-process half of ClientApp so that brelt links until
// the renderer side lands; the renderer work replaces this whole file.
#include "shell/client_app.h"

// No delegates are added, so the set stays as the caller passed it.
void ClientApp::InstallRenderDelegates(RenderDelegateSet& render_delegates) { (void)render_delegates; }

// The name, browser id, context and function handed in are dropped, so no message will ever call
// them.
void ClientApp::SetMessageCallback(const std::string&, int, CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>) {}
// Reports for any name and browser id that no callback was removed.
bool ClientApp::RemoveMessageCallback(const std::string&, int) { return false; }
void ClientApp::OnRenderThreadCreated(CefRefPtr<CefListValue>) {}
void ClientApp::OnWebKitInitialized() {}
void ClientApp::OnBrowserCreated(CefRefPtr<CefBrowser>) {}
void ClientApp::OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
// Returning false lets every navigation go ahead.
bool ClientApp::OnBeforeNavigation(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, NavigationType,
                                   bool) {
  return false;
}
void ClientApp::OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
void ClientApp::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
void ClientApp::OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                                    CefRefPtr<CefV8Exception>, CefRefPtr<CefV8StackTrace>) {}
void ClientApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) {}
// Returning false leaves every message from another process unhandled by this object.
bool ClientApp::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  return false;
}
