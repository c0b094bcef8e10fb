// How a browser's client decides on requests the engine cannot serve itself:
// an address whose scheme belongs to another program.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  // No handler of the engine takes `url`'s scheme. Setting `allow_os_execution`
  // hands the address to the desktop's handler for that scheme.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) {
    (void)browser, (void)url, (void)allow_os_execution;
  }
};
