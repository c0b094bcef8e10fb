// Loading the renderer extension (libbrelt-renderer) into WebKit's web
// processes: it lies in the program folder, and its initialisation data is the
// command line of the child process, built by the application object.
//
// The data is a GVariant of type "aay" (engine/ipc/argv_codec.h): the child's argv, the program (this
// executable) first, then "--name=value" switches and any command words.
#pragma once

#include <string>
#include <vector>

#include "engine/common/app.h"
#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace engine {

// The folder of this executable, where the extension lies.
std::string ProgramFolder();
// The command line a child process gets: this executable, and the switches
// that the application object's OnBeforeChildProcessLaunch adds.
CefRefPtr<CefCommandLine> ChildCommandLine(CefRefPtr<CefApp> application);
// Has `context` load the extension from the program folder with the child's
// command line as its initialisation data.
void LoadRendererExtension(WebKitWebContext* context, CefRefPtr<CefApp> application);

}  // namespace engine
