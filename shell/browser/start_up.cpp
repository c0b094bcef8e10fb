// What brelt does from its entry on: it sets its command line and paths, then
// runs the command words, or prints the help or version text. Only openweb
// needs the engine, and loads it when it runs.
#include "shell/browser/start_up.h"

#include "engine/common/cef_string.h"
#include "engine/common/command_line.h"
#include "shell/browser/console_texts.h"
#include "shell/browser/engine_module.h"
#include "shell/browser/process_state.h"
#include "shell/browser/version_list.h"

namespace {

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
  context.arguments = ProcessArguments(argc, argv);
  SetUpProcessState(context.arguments);
  if (ProcessCommandLine()->HasArguments())
    RunCommandWords(context);
  else
    PrintHelpOrVersion();
}

bool RunFunction(AppContext& context, const std::string& word) {
  if (word == "openweb") return RunOpenWebInEngineModule(context);
  if (word == "genversioninfo") return RunGenVersionInfo();
  return false;
}
