// The browser side of the renderer extension: where it is and what it is told.
#include "engine/browser/renderer_extension.h"

#include <webkit2/webkit2.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "engine/ipc/argv_codec.h"
#include "platform/private_temp_folder.h"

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

// WebKit hands the extensions' folder to its web processes as UTF-8 text and
// drops a path that is not (a Latin-1 folder name from an old disk), so such
// a program folder is handed over as a link to it, in a private folder of
// this process whose path is text. The link goes when the process ends.
std::string ExtensionsFolder() {
  const std::string folder = ProgramFolder();
  if (g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr)) return folder;
  static std::unique_ptr<platform::PrivateTempFolder> link_folder;
  static const char kLinkName[] = "program";
  if (!link_folder) {
    try {
      auto made = std::make_unique<platform::PrivateTempFolder>("brelt-extension");
      std::filesystem::create_directory_symlink(folder, made->File(kLinkName));
      link_folder = std::move(made);
    } catch (const std::exception& error) {
      std::cerr << "brelt: the program folder cannot be handed to WebKit (" << error.what()
                << "), so pages get no native functions" << std::endl;
      return folder;
    }
  }
  return link_folder->File(kLinkName);
}

// Runs for every new web process, so each one gets the switches as they are then.
void OnInitializeWebExtensions(WebKitWebContext* context, gpointer data) {
  auto* application = static_cast<CefApp*>(data);
  webkit_web_context_set_web_extensions_directory(context, ExtensionsFolder().c_str());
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
