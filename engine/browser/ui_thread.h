// The UI thread of the browser process: the GTK main thread, whose tasks run
// from the GLib main loop.
#pragma once

#include <thread>

#include "engine/common/task.h"

namespace engine {

class UiThread : public TaskRunner {
 public:
  // The calling thread becomes the UI thread.
  UiThread();

  void PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  std::thread::id thread_;
};

}  // namespace engine
