// Starting the engine for openweb, once per process: the module's own copy of
// the process state, the application object and the engine with its settings.
#include "shell/browser/engine_start.h"

#include <iostream>
#include <string>
#include <vector>

#include "engine/browser/app_lifecycle.h"
#include "engine/common/command_line.h"
#include "services/app_paths.h"
#include "shell/browser/client_app_browser.h"
#include "shell/browser/main_window.h"
#include "shell/browser/process_state.h"

namespace {

constexpr char kProductVersion[] = "kovra brelt/2.0";
constexpr int kDefaultRemoteDebuggingPort = 8088;
constexpr char kCacheFolderName[] = "cache";
constexpr int kNoDisplayExitCode = 1;

// openweb needs the engine, which needs a display: without one the program
// says so and ends with a failure instead of ending quietly with success.
bool ReportMissingDisplay(AppContext& context) {
  std::cerr << "openweb: no display could be opened; the window cannot be shown" << std::endl;
  context.exit_code = kNoDisplayExitCode;
  return false;
}

bool StartEngine(AppContext& context) {
  SetUpProcessState(context.arguments);
  std::vector<char*> argv;
  for (std::string& argument : context.arguments) argv.push_back(argument.data());
  context.app = new ClientAppBrowser();
  // No sub-process check: WebKit starts helper programs of its own, and the
  // renderer side runs as an extension inside them, so brelt never runs as one.
  CefMainArgs main_args{static_cast<int>(argv.size()), argv.data()};
  CefSettings settings;
  FillCefSettings(settings);
  return CefInitialize(main_args, settings, context.app.get());
}

}  // namespace

bool StartEngineAndOpenWeb(AppContext& context) {
  // A second openweb finds the engine as the first one left it.
  static const bool kStarted = StartEngine(context);
  return kStarted ? OpenWeb(context) : ReportMissingDisplay(context);
}

void FillCefSettings(CefSettings& settings) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (!command_line) return;
  settings.multi_threaded_message_loop = command_line->HasSwitch("multi-threaded-message-loop");
  settings.product_version = kProductVersion;
  // With the switch given, the engine takes the port from the switch itself.
  settings.remote_debugging_port = command_line->HasSwitch("remote-debugging-port") ? 0 : kDefaultRemoteDebuggingPort;
  if (command_line->HasSwitch("cache-path")) {
    settings.cache_path = command_line->GetSwitchValue("cache-path");
  } else {
    settings.cache_path = (AppPaths::GetInstance()->programFolder / kCacheFolderName).string();
  }
}
