// What brelt and its engine module agree on: where the module lies and the one
// function it exports. The module (libbrelt-engine) holds the web engine and
// the main window; brelt loads it only for the command word openweb, so the
// other words and the help and version texts start without WebKit and GTK.
#pragma once

#include "shell/browser/app_context.h"

// Below the program folder, not in it: WebKit loads every module in the
// program folder into its web processes as an extension.
inline constexpr char kEngineModulePath[] = "engine/libbrelt-engine.so";
inline constexpr char kEngineModuleEntryName[] = "BreltEngineOpenWeb";

// The command word openweb with the process's arguments in `context`: starts
// the engine on the first call, then shows the window until it is closed.
// False ends the word loop; `context.exit_code` says how the run ended.
using EngineModuleEntry = bool (*)(AppContext& context);
