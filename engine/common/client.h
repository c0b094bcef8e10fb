// The browser client: the object that supplies a browser's handlers and
// receives the process messages that its renderer sends.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"

class CefLifeSpanHandler;
class CefProcessMessage;

class CefClient : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  // A message from the renderer of `browser`; true when it was handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)source_process, (void)message;
    return false;
  }
};
