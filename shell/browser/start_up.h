// The start-up of brelt: the command line, the program's paths and the
// command words, or the help or version text. The engine is not part of it:
// the command word openweb loads it (shell/browser/engine_module.h).
#pragma once

#include <string>

#include "shell/browser/app_context.h"

// The whole start-up sequence with the process's arguments.
void RunApplication(int argc, char** argv, AppContext& context);

// Acts on one command word; false ends the word loop.
bool RunFunction(AppContext& context, const std::string& word);
