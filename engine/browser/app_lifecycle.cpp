// Start, loop and end of the engine in the browser process.
#include "engine/browser/app_lifecycle.h"

#include <gtk/gtk.h>

#include <memory>

#include "engine/browser/engine_config.h"
#include "engine/browser/ui_thread.h"
#include "engine/browser/web_engine.h"
#include "engine/common/command_line.h"
#include "engine/common/task.h"
#include "engine/common/worker_thread.h"
#include "platform/gtk_main_context.h"

namespace {

// Set only while gtk_main runs, so CefQuitMessageLoop calls gtk_main_quit only from inside a
// running loop.
bool g_loop_running = false;
// Holds the application object from a successful CefInitialize until CefShutdown.
CefRefPtr<CefApp> g_application;

// Gives each of the three ids its own runner: the UI runner, and separate WorkerThreads for IO and
// for launching processes.
void StartThreads() {
  engine::RegisterTaskRunner(TID_UI, std::make_shared<engine::UiThread>());
  engine::RegisterTaskRunner(TID_IO, std::make_shared<engine::WorkerThread>());
  engine::RegisterTaskRunner(TID_PROCESS_LAUNCHER, std::make_shared<engine::WorkerThread>());
}

// Drops the runners in the reverse order of StartThreads, so the UI runner goes last.
void StopThreads() {
  // A worker thread finishes its queued tasks and joins when its last owner lets go.
  for (CefThreadId id : {TID_PROCESS_LAUNCHER, TID_IO, TID_UI}) engine::RegisterTaskRunner(id, nullptr);
}

}  // namespace

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application) {
  // A second call while the engine runs returns false and touches nothing.
  if (engine::WebEngineStarted()) return false;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(args.argc, args.argv);
  // The application edits the command line before it becomes global, so switches it adds reach
  // ConfigFromSettings below.
  if (application) application->OnBeforeCommandLineProcessing(CefString(), command_line);
  engine::SetGlobalCommandLine(command_line);

  // A GTK failure returns false before threads or the engine start, though the global command line
  // is already set.
  if (!platform::InitGtk()) return false;
  g_application = application;
  StartThreads();
  engine::StartWebEngine(engine::ConfigFromSettings(settings, command_line), application);
  // The handler hears OnContextInitialized only after the engine has started, and only if the
  // application supplies one.
  if (application) {
    if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler())
      handler->OnContextInitialized();
  }
  return true;
}

void CefRunMessageLoop() {
  g_loop_running = true;
  gtk_main();
  g_loop_running = false;
}

void CefQuitMessageLoop() {
  if (g_loop_running) gtk_main_quit();
}

void CefShutdown() {
  // Does nothing unless the engine started; threads stop before the engine, and the application
  // reference is released last.
  if (!engine::WebEngineStarted()) return;
  StopThreads();
  engine::StopWebEngine();
  g_application = nullptr;
}
