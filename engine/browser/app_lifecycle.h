// The life of the engine in the browser process: the sub-process check,
// initialisation with the settings and the application object, the message
// loop and its end, and shutdown.
#pragma once

#include "engine/browser/settings.h"
#include "engine/common/app.h"
#include "engine/common/ref_counted.h"

struct CefMainArgs {
  int argc = 0;
  char** argv = nullptr;
};

// Builds the global command line from `args` (after the application object has
// added to it), starts GTK and WebKit with `settings`, registers the engine's
// threads and tells the application object that the context is ready.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application);
// Runs the UI thread's loop until CefQuitMessageLoop.
void CefRunMessageLoop();
// Ends CefRunMessageLoop; does nothing when the loop is not running.
void CefQuitMessageLoop();
// Stops the engine's threads and releases what CefInitialize set up.
void CefShutdown();
