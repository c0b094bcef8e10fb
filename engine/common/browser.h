// A browser (one web view with its frames) as both processes see it. In the
// render process GetHost is empty; in the browser process the host controls
// the browser's window.
#pragma once

#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"

class CefBrowserHost;
class CefFrame;
class CefProcessMessage;

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  // Empty in the render process.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  // Unique within the browser process, and the same number in its renderer.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  // Sends `message` to the other process of this browser; false when it cannot go.
  virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};
