// ClientApp's construction and its browser-process half: the switches every
// process gets, the cookie schemes, and the switches handed to child processes.
#include "shell/common/client_app.h"

#include "engine/common/cookie_manager.h"

namespace {

// Every process reads local files from file pages and goes to servers directly.
constexpr const char* kSwitchesOfEveryProcess[] = {"allow-file-access-from-files", "no-proxy-server"};

}  // namespace

ClientApp::ClientApp() {
  InstallRenderDelegates(render_delegates_);
  cookieable_schemes_.push_back("http");
  cookieable_schemes_.push_back("https");
}

void ClientApp::OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {
  (void)process_type;  // every process gets the same switches
  for (const char* name : kSwitchesOfEveryProcess) command_line->AppendSwitchWithValue(name, "true");
}

void ClientApp::OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {
  (void)registrar;  // brelt has no schemes of its own
}

void ClientApp::OnContextInitialized() {
  if (CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager())
    manager->SetSupportedSchemes(cookieable_schemes_);
  for (const auto& delegate : browser_delegates_) delegate->OnContextInitialized(this);
}

void ClientApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  // Only switches with a name and a value travel: bare switches and command
  // words stay in the browser process.
  CefCommandLine::SwitchMap switches;
  CefCommandLine::GetGlobalCommandLine()->GetSwitches(switches);
  for (const auto& [name, value] : switches) {
    if (!name.empty() && !value.empty()) command_line->AppendSwitchWithValue(name, value);
  }
  for (const auto& delegate : browser_delegates_) delegate->OnBeforeChildProcessLaunch(this, command_line);
}

void ClientApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& delegate : browser_delegates_) delegate->OnRenderProcessThreadCreated(this, extra_info);
}
