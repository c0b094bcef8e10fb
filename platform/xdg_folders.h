// The XDG folder variables of the environment as the XDG rules read them.
#pragma once

namespace platform {

// Drops from this process's environment, before anything reads it, every
// XDG folder that is not an absolute path: the XDG rules count such a path as
// invalid, but GLib (and so GTK, GIO and WebKit) reads it against the current
// folder, where whoever may write there would choose the default browser and
// the desktop files it names. A variable that holds a list keeps its absolute
// folders. Processes started later inherit the result. Not thread-safe: call
// it first thing in main.
void DropRelativeXdgFolders();

}  // namespace platform
