// How a browser's client hears of what the page shows: its address, its
// title and its console messages.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/frame.h"
#include "engine/common/ref_counted.h"

class CefDisplayHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {
    (void)browser, (void)frame, (void)url;
  }
  virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) { (void)browser, (void)title; }
  // A message of the page's console; true keeps it from the engine's own output.
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                                int line) {
    (void)browser, (void)message, (void)source, (void)line;
    return false;
  }
};
