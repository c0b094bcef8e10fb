// A thread of the engine that runs posted tasks one after another, in order,
// until it is stopped. The browser side runs TID_IO and TID_PROCESS_LAUNCHER on
// such threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/common/task.h"

namespace engine {

class WorkerThread : public TaskRunner {
 public:
  WorkerThread();
  // Runs the tasks already queued, then joins the thread.
  ~WorkerThread() override;

  void PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<CefRefPtr<CefTask>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace engine
