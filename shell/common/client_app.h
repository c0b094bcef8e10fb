// The application object's part that every brelt process shares: the switches
// each process's command line gets. The browser process runs ClientAppBrowser
// (shell/browser/client_app_browser.h), a render process ClientAppRenderer
// (shell/renderer/client_app_renderer.h).
#pragma once

#include "engine/common/app.h"
#include "engine/common/cef_string.h"
#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"

class ClientApp : public CefApp {
 public:
  // CefApp
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override;
};
