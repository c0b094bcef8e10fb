// How a browser's client decides where a download of the page goes.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefDownloadItem : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetURL() = 0;
  // The path the download is written to; empty until it is known.
  virtual CefString GetFullPath() = 0;
};

class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  // Goes on into `download_path`; with `show_dialog` the user first sees a
  // save dialog that proposes it (and may choose another path or cancel).
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Cancel() = 0;
};

class CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  // Without an answer through `callback` the download is cancelled.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                 CefRefPtr<CefDownloadItemCallback> callback) {
    (void)browser, (void)download_item, (void)callback;
  }
};
