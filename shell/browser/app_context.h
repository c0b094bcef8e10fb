// The start-up record handed from the entry of brelt to its command words, and
// the process-wide references of the browser process.
#pragma once

#include <string>
#include <vector>

#include "engine/browser/window_info.h"
#include "engine/common/ref_counted.h"
#include "shell/common/client_app.h"

class ClientHandler;

struct AppContext {
  CefRefPtr<ClientApp> app;
  // The arguments the entry received (kept, not read).
  std::vector<std::string> arguments;
  // The client area of the main window, filled by openweb.
  CefRect browserRect;
  // The process's exit code: 0 unless openweb found no usable display.
  int exit_code = 0;

  // The process's default record (all fields empty), made once on first use.
  static const AppContext& GetInstance();
};

// The browser client of the main window, set by openweb.
extern CefRefPtr<ClientHandler> g_clientHandler;
