// Running a piece of GTK work on the thread that owns GTK's default main
// context: the GTK main thread while its loop runs, or the calling thread when
// no loop runs anywhere (then the work may run its own nested loop there).
#pragma once

#include <functional>

namespace platform {

// True when DISPLAY or WAYLAND_DISPLAY names a display (which may still not open).
bool HasDisplayVariable();

// True when a display can be opened; initialises GTK on first success.
// Safe from any thread; GTK is initialised once per process.
bool EnsureGtkDisplay();

// Initialises GTK on the calling thread. An X server under load resets a share
// of new connections, so a failed attempt is retried a few times with a short
// pause before the display counts as unusable. False without a display.
bool InitGtk();

// Runs `work` on the owner of GTK's default main context and blocks only the
// calling thread until it has finished. Called on the GTK main thread itself,
// it runs at once.
void RunOnGtkMainContext(const std::function<void()>& work);

}  // namespace platform
