// The engine's side of brelt's start-up, in the engine module: the engine's
// settings from the command line, its start, and the command word openweb.
#pragma once

#include "engine/browser/settings.h"
#include "shell/browser/app_context.h"

// Starts the engine on the first call (with the application object it puts in
// `context`), then shows the window; without a display it says so and sets a
// failing exit code. False ends the word loop.
bool StartEngineAndOpenWeb(AppContext& context);

// The engine's settings from the process's command line.
void FillCefSettings(CefSettings& settings);
