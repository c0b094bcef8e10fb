// How a browser's client hears of loads: a main-frame load that ended or
// failed, and a renderer that ended.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/frame.h"
#include "engine/common/ref_counted.h"

// Load errors, as negative numbers. WebKit's own errors are mapped onto these;
// one without a counterpart here is ERR_FAILED.
enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_CONNECTION_REFUSED = -102,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_UNKNOWN_URL_SCHEME = -302,
};

enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
};

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_errorcode_t ErrorCode;
  typedef cef_termination_status_t TerminationStatus;

  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) { (void)browser, (void)frame; }
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) {
    (void)browser, (void)frame, (void)http_status_code;
  }
  // Without an answer here (no new load of the frame) the frame keeps what it showed.
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                           const CefString& error_text, const CefString& failed_url) {
    (void)browser, (void)frame, (void)error_code, (void)error_text, (void)failed_url;
  }
  // The renderer of `browser` has ended; the page is gone until the next load.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
    (void)browser, (void)status;
  }
};
