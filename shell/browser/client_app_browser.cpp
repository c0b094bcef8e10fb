// The browser process's application object: the cookie schemes and the
// switches handed to child processes.
#include "shell/browser/client_app_browser.h"

#include "engine/common/cookie_manager.h"

ClientAppBrowser::ClientAppBrowser() {
  cookieable_schemes_.push_back("http");
  cookieable_schemes_.push_back("https");
}

void ClientAppBrowser::OnContextInitialized() {
  if (CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager())
    manager->SetSupportedSchemes(cookieable_schemes_);
  for (const auto& delegate : browser_delegates_) delegate->OnContextInitialized(this);
}

void ClientAppBrowser::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  // Only switches with a name and a value travel: bare switches and command
  // words stay in the browser process.
  CefCommandLine::SwitchMap switches;
  CefCommandLine::GetGlobalCommandLine()->GetSwitches(switches);
  for (const auto& [name, value] : switches) {
    if (!name.empty() && !value.empty()) command_line->AppendSwitchWithValue(name, value);
  }
  for (const auto& delegate : browser_delegates_) delegate->OnBeforeChildProcessLaunch(this, command_line);
}

void ClientAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& delegate : browser_delegates_) delegate->OnRenderProcessThreadCreated(this, extra_info);
}
