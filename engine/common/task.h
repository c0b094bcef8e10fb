// Tasks posted to the engine's named threads. Each process registers, per
// thread id, the runner that carries out that thread's tasks (the browser side
// registers TID_UI, TID_IO and TID_PROCESS_LAUNCHER, the renderer TID_RENDERER);
// posting to an id without runner fails.
#pragma once

#include <functional>
#include <memory>

#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Queues `task` to run once on the thread `thread_id`; false when that thread
// has no runner in this process (the task is then dropped).
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
// True when the calling thread is the thread `thread_id` of this process.
bool CefCurrentlyOn(CefThreadId thread_id);

namespace engine {

// Carries out the tasks of one engine thread.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Queues the task; callable from any thread.
  virtual void PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;
};

// Installs `runner` for `thread_id`, replacing any earlier one; an empty runner
// removes it. Runners are shared so that a post racing with a removal is safe.
void RegisterTaskRunner(CefThreadId thread_id, std::shared_ptr<TaskRunner> runner);

// A task that calls `work`.
CefRefPtr<CefTask> MakeTask(std::function<void()> work);

// Code that must run on one thread says so: once a runner is registered for
// `thread_id`, a call from any other thread is a fault that would corrupt
// state shared with that thread, so it ends the process with a message
// naming `where`.
void RequireThread(CefThreadId thread_id, const char* where);

}  // namespace engine

// The check at the top of a handler that the engine calls on the UI thread.
#define REQUIRE_UI_THREAD() engine::RequireThread(TID_UI, __func__)
