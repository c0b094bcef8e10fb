// TID_RENDERER over the default GLib main context.
#include "engine/renderer/renderer_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include "engine/common/task.h"

namespace engine {

namespace {

// The registered renderer thread; no thread's id while none is.
std::atomic<std::thread::id> g_renderer_thread;

class MainContextRunner : public TaskRunner {
 public:
  void PostTask(CefRefPtr<CefTask> task) override {
    // g_idle_add queues on the default main context from any thread; the
    // queued reference is dropped on this thread after the task ran.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          // No C++ exception may unwind through the GLib main loop.
          try {
            static_cast<CefRefPtr<CefTask>*>(data)->get()->Execute();
          } catch (const std::exception& error) {
            std::cerr << "a task of the renderer thread failed: " << error.what() << std::endl;
          }
          return G_SOURCE_REMOVE;
        },
        new CefRefPtr<CefTask>(std::move(task)),
        [](gpointer data) { delete static_cast<CefRefPtr<CefTask>*>(data); });
  }

  bool RunsTasksOnCurrentThread() const override { return std::this_thread::get_id() == owner_; }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace

void RegisterRendererThread() {
  g_renderer_thread = std::this_thread::get_id();
  RegisterTaskRunner(TID_RENDERER, std::make_shared<MainContextRunner>());
}

void UnregisterRendererThread() {
  RegisterTaskRunner(TID_RENDERER, nullptr);
  g_renderer_thread = std::thread::id();
}

void RequireRendererThread(const char* where) {
  const std::thread::id renderer = g_renderer_thread;
  if (renderer == std::thread::id() || renderer == std::this_thread::get_id()) return;
  std::cerr << where << " called off the renderer thread" << std::endl;
  std::abort();
}

}  // namespace engine
