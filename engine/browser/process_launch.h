// Starting another instance of this program: the path of the running
// executable and the launch of a command line as a detached process.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"

enum PathKey {
  PK_FILE_EXE,  // the running executable
};

// False when the path is not known.
bool CefGetPath(PathKey key, CefString& path);
// Starts the command line's program with its switches and arguments; it
// outlives this process. False when it cannot be started.
bool CefLaunchProcess(CefRefPtr<CefCommandLine> command_line);
