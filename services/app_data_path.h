// The application-data folder of brelt: the switch "appdata" when it has a
// value, else "appdata" in the program folder. The update lists and the
// update download folder lie inside it, the content caches beside it.
#pragma once

#include "engine/common/cef_string.h"

// Reads the process's global command line, so every process of brelt that
// got the browser's switches gives the same folder. The switch value is used
// as given, neither made absolute nor normalised.
CefString AppDataPath();
