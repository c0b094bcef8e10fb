// One frame of a browser, as both processes see it.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefBrowser;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual bool IsMain() = 0;
  // The address the frame shows now.
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual void LoadURL(const CefString& url) = 0;
  // Shows `html` as if it had been loaded from `url`.
  virtual void LoadString(const CefString& html, const CefString& url) = 0;
  // Runs `code` in the frame's page; `script_url` and `start_line` name it in errors.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
};
