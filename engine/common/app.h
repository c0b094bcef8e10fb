// The embedder's application object: it adjusts every process's command line,
// may register schemes, and hands the engine its browser-process and
// render-process handlers.
#pragma once

#include "engine/common/browser_process_handler.h"
#include "engine/common/cef_string.h"
#include "engine/common/command_line.h"
#include "engine/common/ref_counted.h"
#include "engine/common/render_process_handler.h"

class CefResourceBundleHandler;
// Custom schemes are not supported by this engine: the registrar it passes is empty.
class CefSchemeRegistrar;

class CefApp : public virtual CefBaseRefCounted {
 public:
  // Called in every process before the engine reads `command_line`; the
  // browser process passes an empty `process_type`.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {
    (void)process_type;
    (void)command_line;
  }
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) { (void)registrar; }
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};
