// Events of the browser process that the application object may handle.
#pragma once

#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"

class CefListValue;

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // The engine is initialised; called on the UI thread.
  virtual void OnContextInitialized() {}
  // A child process is about to start; switches put on `command_line` reach it.
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) { (void)command_line; }
  // A render process is starting; `extra_info` is handed to its OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) { (void)extra_info; }
};
