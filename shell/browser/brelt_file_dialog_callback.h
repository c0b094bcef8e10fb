// Carries one "choosefile" request of a page while its open-file dialog is
// shown: when the user chooses a file, the first path goes back to the
// renderer of the requesting browser with the request's callback id; a
// cancelled dialog answers the id with no path, which calls nothing.
#pragma once

#include <vector>

#include "engine/browser/file_dialog.h"
#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class BreltFileDialogCallback : public CefRunFileDialogCallback {
 public:
  BreltFileDialogCallback(const CefString& callback_id, CefRefPtr<CefBrowser> browser);

  void OnFileDialogDismissed(CefRefPtr<CefBrowserHost> browser_host,
                             const std::vector<CefString>& file_paths) override;

 private:
  CefString callback_id_;
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(BreltFileDialogCallback);
};
