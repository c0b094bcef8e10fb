// What a brelt process does from its entry on: every process makes its
// application object, command line and paths; the browser process then starts
// the engine and runs the command words, or prints the help or version text.
#include "shell/browser/start_up.h"

#include <filesystem>
#include <iostream>

#include "engine/browser/app_lifecycle.h"
#include "engine/common/cef_string.h"
#include "services/app_paths.h"
#include "shell/browser/client_app_browser.h"
#include "shell/browser/console_texts.h"
#include "shell/browser/main_window.h"
#include "shell/browser/version_list.h"

namespace {

constexpr char kProductVersion[] = "kovra brelt/2.0";
constexpr int kDefaultRemoteDebuggingPort = 8088;
constexpr char kCacheFolderName[] = "cache";
constexpr int kNoDisplayExitCode = 1;

// Whether the engine started; the other command words run without it.
bool g_engineStarted = false;

// openweb needs the engine, which needs a display: without one the program
// says so and ends with a failure instead of ending quietly with success.
bool ReportMissingDisplay(AppContext& context) {
  std::cerr << "openweb: no display could be opened; the window cannot be shown" << std::endl;
  context.exitCode = kNoDisplayExitCode;
  return false;
}

// The process's switches and words: the engine's global command line.
CefRefPtr<CefCommandLine> ProcessCommandLine() { return CefCommandLine::GetGlobalCommandLine(); }

void RunCommandWords(AppContext& context) {
  CefCommandLine::ArgumentList words;
  ProcessCommandLine()->GetArguments(words);
  for (const CefString& word : words) {
    if (!RunFunction(context, word.ToString())) break;
  }
}

void PrintHelpOrVersion() {
  CefRefPtr<CefCommandLine> command_line = ProcessCommandLine();
  if (command_line->HasSwitch("help") || command_line->HasSwitch("h")) {
    PrintCredits();
    PrintUsage();
    PrintHelp();
    WaitForAnyKey();
  } else if (command_line->HasSwitch("version") || command_line->HasSwitch("v")) {
    PrintCredits();
    PrintVersion();
    WaitForAnyKey();
  }
}

}  // namespace

void RunApplication(int argc, char** argv, AppContext& context) {
  context.arguments.assign(argv, argv + argc);
  context.app = new ClientAppBrowser();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);
  // The engine rebuilds it when it starts, with what the application adds.
  engine::SetGlobalCommandLine(command_line);
  AppPaths::SetRoot(command_line->GetProgram().ToString());

  CefMainArgs main_args{argc, argv};
  if (CefExecuteProcess(main_args, context.app.get()) >= 0) return;

  CefSettings settings;
  FillCefSettings(settings);
  g_engineStarted = CefInitialize(main_args, settings, context.app.get());  // the words run even when it fails

  if (ProcessCommandLine()->HasArguments())
    RunCommandWords(context);
  else
    PrintHelpOrVersion();
}

bool RunFunction(AppContext& context, const std::string& word) {
  if (word == "openweb") return g_engineStarted ? OpenWeb(context) : ReportMissingDisplay(context);
  if (word == "genversioninfo") return RunGenVersionInfo();
  return false;
}

void FillCefSettings(CefSettings& settings) {
  CefRefPtr<CefCommandLine> command_line = ProcessCommandLine();
  if (!command_line) return;
  settings.multi_threaded_message_loop = command_line->HasSwitch("multi-threaded-message-loop");
  settings.product_version = kProductVersion;
  // With the switch given, the engine takes the port from the switch itself.
  settings.remote_debugging_port = command_line->HasSwitch("remote-debugging-port") ? 0 : kDefaultRemoteDebuggingPort;
  if (command_line->HasSwitch("cache-path")) {
    settings.cache_path = command_line->GetSwitchValue("cache-path");
  } else {
    const std::string program_folder = CefString(AppPaths::GetInstance()->programFolder).ToString();
    settings.cache_path = (std::filesystem::path(program_folder) / kCacheFolderName).string();
  }
}
