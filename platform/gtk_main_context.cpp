// Stands in for the thread rule of Win32 message boxes: a box may be raised
// from any thread and blocks only that thread, while GTK wants all its work
// done by the owner of its default main context.
#include "platform/gtk_main_context.h"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

bool HasDisplayVariable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

namespace {

struct PendingWork {
  const std::function<void()>* work;
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
};

gboolean RunPendingWork(gpointer data) {
  auto* pending = static_cast<PendingWork*>(data);
  (*pending->work)();
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->done = true;
  }
  pending->done_signal.notify_all();
  return G_SOURCE_REMOVE;
}

constexpr int kDisplayAttempts = 5;
constexpr std::chrono::milliseconds kFirstDisplayPause{100};

}  // namespace

bool InitGtk() {
  if (!HasDisplayVariable()) return false;
  std::chrono::milliseconds pause = kFirstDisplayPause;
  for (int attempt = 1;; ++attempt, pause *= 2) {
    if (gtk_init_check(nullptr, nullptr)) return true;
    if (attempt == kDisplayAttempts) return false;
    std::this_thread::sleep_for(pause);
  }
}

bool EnsureGtkDisplay() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] {
    if (!HasDisplayVariable()) return;
    if (gdk_display_get_default()) {  // the program initialised GTK itself
      available = true;
      return;
    }
    // GTK would otherwise switch the whole process to the user's locale, which
    // changes how numbers are parsed and printed everywhere else.
    gtk_disable_setlocale();
    available = InitGtk();
  });
  return available;
}

void RunOnGtkMainContext(const std::function<void()>& work) {
  PendingWork pending;
  pending.work = &work;
  // Runs at once when this thread owns the default context or can take it
  // (no loop runs anywhere); otherwise the owner's loop runs it.
  g_main_context_invoke(nullptr, RunPendingWork, &pending);
  std::unique_lock<std::mutex> lock(pending.mutex);
  pending.done_signal.wait(lock, [&] { return pending.done; });
}

}  // namespace platform
