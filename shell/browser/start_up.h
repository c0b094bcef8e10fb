// The start-up of brelt: the application object, the command line, the
// program's paths, the engine with its settings, and the command words.
#pragma once

#include <string>

#include "engine/browser/settings.h"
#include "shell/browser/app_context.h"

// The whole start-up sequence with the process's arguments.
void RunApplication(int argc, char** argv, AppContext& context);

// Acts on one command word; false ends the word loop.
bool RunFunction(AppContext& context, const std::string& word);

// The engine's settings from the process's command line.
void FillCefSettings(CefSettings& settings);
