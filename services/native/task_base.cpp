// Starting tasks and the completion pattern.
#include "services/native/task_base.h"

#include <iostream>
#include <system_error>
#include <thread>

#include "engine/common/task.h"
#include "services/native/result_object.h"

namespace {

// Drops the run's reference on the renderer thread, after what Run posted.
void FinishRun(CefRefPtr<TaskBase> run) {
  // The empty task only carries the reference; it is queued after any completion Run posted, so
  // the last release happens on the renderer thread.
  CefPostTask(TID_RENDERER, engine::MakeTask([held = std::move(run)] {}));
}

}  // namespace

void TaskBase::Start(CefRefPtr<TaskBase> task) {
  // The thread gets its own reference, so `task` is still usable below if no thread can be made.
  CefRefPtr<TaskBase> run = task;
  try {
    std::thread([run]() mutable {
      try {
        // Exceptions are caught on the thread itself: one leaving the thread function would end
        // the whole process.
        run->Run();
      } catch (const std::exception& error) {
        run->OnRunFailed(error.what());
      } catch (...) {
        run->OnRunFailed("unknown error");
      }
      FinishRun(std::move(run));
    }).detach();
  } catch (const std::system_error& error) {
    // std::thread throws system_error when no thread can be made; the failure is then answered
    // here, on the renderer thread.
    task->OnRunFailed(std::string("the task could not be started: ") + error.what());
  }
}

void TaskBase::PostCompletion(std::function<void()> completion) {
  // The queued work holds this reference, because the completion captures a bare `this`.
  CefRefPtr<TaskBase> self(this);
  CefPostTask(TID_RENDERER, engine::MakeTask([self, completion = std::move(completion)] { completion(); }));
}

void TaskBase::OnRunFailed(const std::string& error) {
  std::cerr << "background task failed: " << error << std::endl;
}

CallbackTask::CallbackTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                           CefRefPtr<CefV8Value> object)
    : context_(std::move(context)), callback_(std::move(callback)), object_(std::move(object)) {}

void CallbackTask::PostResult(bool suc, const std::string& info) {
  PostCompletion([this, suc, info] { InPageContext([&] { CallCallback(MakeResult(suc, info)); }); });
}

bool CallbackTask::InPageContext(const std::function<void()>& in_context) {
  if (!context_ || !context_->Enter()) return false;
  in_context();
  context_->Exit();
  return true;
}

void CallbackTask::CallCallback(CefRefPtr<CefV8Value> result) {
  // A Run that answered and then threw reaches here twice; the page sees only the first answer.
  if (called_back_) return;
  called_back_ = true;
  callback_->ExecuteFunction(object_, {result});
}

void CallbackTask::OnRunFailed(const std::string& error) { PostResult(false, error); }
