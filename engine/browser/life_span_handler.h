// How a browser's client hears of browsers being created and closed, and
// decides on popups.
#pragma once

#include "engine/browser/settings.h"
#include "engine/browser/window_info.h"
#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/client.h"
#include "engine/common/frame.h"
#include "engine/common/ref_counted.h"

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // A page of `browser` opens a popup; true cancels it. The out-parameters may
  // be changed; as given, the popup opens in a top-level window of its own with
  // the opener's client and settings.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                             const CefString& target_frame_name, const CefPopupFeatures& popup_features,
                             CefWindowInfo& window_info, CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    (void)browser, (void)frame, (void)target_url, (void)target_frame_name, (void)popup_features, (void)window_info,
        (void)client, (void)settings, (void)no_javascript_access;
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual bool RunModal(CefRefPtr<CefBrowser> browser) {
    (void)browser;
    return false;
  }
  // The browser agreed to close. False lets the engine go on and close the
  // browser's top-level window (the embedder's own window gets a close request).
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) {
    (void)browser;
    return false;
  }
  // Last call for `browser`; it is gone afterwards.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};
