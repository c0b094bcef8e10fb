// The browser side of the renderer extension: where it is and what it is told.
#include "engine/browser/renderer_extension.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <iostream>

#include "engine/ipc/argv_codec.h"

namespace engine {

namespace {

std::string ExecutablePath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    std::cerr << "brelt: the program's own path is unknown (" << error.message()
              << "), so pages get no native functions" << std::endl;
    return std::string();
  }
  return path.string();
}

GVariant* ArgvVariant(CefRefPtr<CefCommandLine> command_line) {
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  return ArgvToVariant(std::vector<std::string>(argv.begin(), argv.end()));
}

// Runs for every new web process, so each one gets the switches as they are then.
void OnInitializeWebExtensions(WebKitWebContext* context, gpointer data) {
  auto* application = static_cast<CefApp*>(data);
  webkit_web_context_set_web_extensions_directory(context, ProgramFolder().c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 ArgvVariant(ChildCommandLine(application)));
}

void ReleaseApplication(gpointer data, GClosure*) { static_cast<CefApp*>(data)->Release(); }

}  // namespace

std::string ProgramFolder() { return std::filesystem::path(ExecutablePath()).parent_path().string(); }

CefRefPtr<CefCommandLine> ChildCommandLine(CefRefPtr<CefApp> application) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->SetProgram(ExecutablePath());
  if (application) {
    if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler())
      handler->OnBeforeChildProcessLaunch(command_line);
  }
  return command_line;
}

void LoadRendererExtension(WebKitWebContext* context, CefRefPtr<CefApp> application) {
  // The signal handler keeps its own reference to the application object.
  if (application) application->AddRef();
  g_signal_connect_data(context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions),
                        application.get(), application ? ReleaseApplication : nullptr, GConnectFlags(0));
}

}  // namespace engine
