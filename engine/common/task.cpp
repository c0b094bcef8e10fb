// The per-process table of thread runners behind CefPostTask.
#include "engine/common/task.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex g_runners_mutex;
std::map<CefThreadId, std::shared_ptr<engine::TaskRunner>> g_runners;

std::shared_ptr<engine::TaskRunner> RunnerFor(CefThreadId thread_id) {
  std::lock_guard<std::mutex> lock(g_runners_mutex);
  auto found = g_runners.find(thread_id);
  return found == g_runners.end() ? nullptr : found->second;
}

class FunctionTask : public CefTask {
 public:
  explicit FunctionTask(std::function<void()> work) : work_(std::move(work)) {}
  void Execute() override { work_(); }

 private:
  std::function<void()> work_;
  IMPLEMENT_REFCOUNTING(FunctionTask);
};

}  // namespace

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  std::shared_ptr<engine::TaskRunner> runner = RunnerFor(thread_id);
  if (!runner || !task) return false;
  // Handed over, not copied: the runner's thread may run the task and drop
  // its reference before PostTask returns, and the last reference of what the
  // task holds (a page's values) must go on that thread, not on the poster's.
  runner->PostTask(std::move(task));
  return true;
}

bool CefCurrentlyOn(CefThreadId thread_id) {
  std::shared_ptr<engine::TaskRunner> runner = RunnerFor(thread_id);
  return runner && runner->RunsTasksOnCurrentThread();
}

namespace engine {

void RegisterTaskRunner(CefThreadId thread_id, std::shared_ptr<TaskRunner> runner) {
  std::lock_guard<std::mutex> lock(g_runners_mutex);
  if (runner)
    g_runners[thread_id] = std::move(runner);
  else
    g_runners.erase(thread_id);
}

CefRefPtr<CefTask> MakeTask(std::function<void()> work) { return new FunctionTask(std::move(work)); }

void RequireThread(CefThreadId thread_id, const char* where) {
  std::shared_ptr<TaskRunner> runner = RunnerFor(thread_id);
  if (!runner || runner->RunsTasksOnCurrentThread()) return;
  std::cerr << where << " called off its thread " << thread_id << std::endl;
  std::abort();
}

}  // namespace engine
