// Starting a desktop application (a desktop file found through GIO) with
// addresses, its program looked up as the system's own child programs are.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace platform {

// Starts `application` with `uris`. A desktop file may name its program
// without a folder; GIO would then also take it from the current folder for
// an empty element of PATH (as "PATH=$EXTRA:$PATH" leaves one), where
// whoever may write there would choose what runs. So the program is looked
// up in the absolute folders of PATH only (FindProgram) and started with a
// PATH of those folders. False, with `error` set, when there is no such
// program or it cannot be started.
bool LaunchApplication(GAppInfo* application, const std::vector<std::string>& uris, std::string* error);

}  // namespace platform
