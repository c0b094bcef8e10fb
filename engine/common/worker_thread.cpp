// The engine's worker thread: a queue drained in order on one std::thread.
#include "engine/common/worker_thread.h"

namespace engine {

WorkerThread::WorkerThread() : thread_([this] { Run(); }) {}

WorkerThread::~WorkerThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WorkerThread::PostTask(CefRefPtr<CefTask> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool WorkerThread::RunsTasksOnCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void WorkerThread::Run() {
  for (;;) {
    CefRefPtr<CefTask> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task->Execute();
  }
}

}  // namespace engine
