// How the native functions reach the browser process. "chooseFile" and
// "updateRt" are carried out there: a request goes out from the page's
// context, and the browser's reply calls the page's callback. The shell's
// render delegate does the sending; it registers itself here when it is made.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_value.h"

class BrowserRequestSender {
 public:
  // Sends the request `name` to the browser of `context` and keeps
  // `callback` until the reply comes.
  virtual void SendRequest(const CefString& name, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Value> callback) = 0;

 protected:
  ~BrowserRequestSender() = default;
};

// The process's sender (not owned; it lives as long as the process).
void SetBrowserRequestSender(BrowserRequestSender* sender);
