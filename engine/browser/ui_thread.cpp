// Tasks of the UI thread, queued into the GLib main loop.
#include "engine/browser/ui_thread.h"

#include <glib.h>

namespace engine {

namespace {

gboolean RunTask(gpointer data) {
  static_cast<CefTask*>(data)->Execute();
  return G_SOURCE_REMOVE;
}

void ReleaseTask(gpointer data) { static_cast<CefTask*>(data)->Release(); }

}  // namespace

UiThread::UiThread() : thread_(std::this_thread::get_id()) {}

void UiThread::PostTask(CefRefPtr<CefTask> task) {
  // The queued source holds one reference until it has run (or is dropped).
  task->AddRef();
  g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, task.get(), ReleaseTask);
}

bool UiThread::RunsTasksOnCurrentThread() const { return std::this_thread::get_id() == thread_; }

}  // namespace engine
