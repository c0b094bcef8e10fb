// Background tasks of the native functions: each runs its work on a thread of
// its own and hands its result back to the page on the renderer thread.
//
// Life of a task: a body creates it and calls TaskBase::Start, which holds one
// reference for the run. Run works on the task's thread and ends by posting
// its completion (PostCompletion); the completion runs on the renderer thread.
// After Run, whatever it did, the run's reference goes back to the renderer
// thread and is dropped there, after the completion, so a task that holds
// JavaScript values is always destroyed on the renderer thread. A Run that
// throws is answered by OnRunFailed instead of ending the renderer.
#pragma once

#include <functional>
#include <string>

#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_value.h"

class TaskBase : public virtual CefBaseRefCounted {
 public:
  // The task's work, on its own thread. It may block; it must not touch the
  // JavaScript values that the task keeps.
  virtual void Run() = 0;

  // Renderer thread: starts `task` on a new detached thread.
  static void Start(CefRefPtr<TaskBase> task);

 protected:
  // From Run: queues `completion` on the renderer thread; the queued work
  // keeps the task alive until it has run.
  void PostCompletion(std::function<void()> completion);

  // Run threw (or no thread could be started); `error` is the text. On the
  // task's thread, or on the renderer thread when the start failed. Tasks
  // without an answer to give report it on standard error.
  virtual void OnRunFailed(const std::string& error);
};

// A task that answers the page: it keeps the page's context, callback and the
// calling object (the receiver of the callback call).
class CallbackTask : public TaskBase {
 public:
  CallbackTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object);

 protected:
  // From Run: the common completion, which answers {suc, info}.
  void PostResult(bool suc, const std::string& info);

  // Renderer thread: enters the page's context, runs `in_context` and leaves
  // the context. False, with nothing run, when the context has gone (the page
  // navigated away or its frame was removed).
  bool InPageContext(const std::function<void()>& in_context);
  // Inside InPageContext: calls the page's callback with `result` as its only
  // argument and the calling object as `this`, once in the task's life: a
  // later call (a Run that answered and then threw) does nothing. What the
  // callback returns or throws is not looked at.
  void CallCallback(CefRefPtr<CefV8Value> result);

  // Answers the page with suc false and the error text.
  void OnRunFailed(const std::string& error) override;

  CefRefPtr<CefV8Context> context_;
  CefRefPtr<CefV8Value> callback_;
  CefRefPtr<CefV8Value> object_;

 private:
  bool called_back_ = false;  // renderer thread only
};
