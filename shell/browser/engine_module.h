// The command word openweb as brelt runs it: through the engine module, loaded
// from the program folder on first use.
#pragma once

#include "shell/browser/app_context.h"

// Loads the module and runs its entry; when the module is missing or broken,
// says so on standard error, sets a failing exit code and returns false.
bool RunOpenWebInEngineModule(AppContext& context);
