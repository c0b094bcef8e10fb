// The browser-process side of a browser: creating one, closing it, and what
// concerns its window.
#pragma once

#include <vector>

#include "engine/browser/settings.h"
#include "engine/browser/window_info.h"
#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/client.h"
#include "engine/common/ref_counted.h"

class CefRunFileDialogCallback;

enum cef_file_dialog_mode_t {
  FILE_DIALOG_OPEN,           // one existing file
  FILE_DIALOG_OPEN_MULTIPLE,  // several existing files
  FILE_DIALOG_SAVE,           // a file to write
};

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  typedef cef_file_dialog_mode_t FileDialogMode;

  // Creates a browser in the window `window_info` names, reporting to `client`,
  // and loads `url` in it. The client's life-span handler hears of the new
  // browser (OnAfterCreated) once this call has returned.
  static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The embedder's window is about to close; nothing to prepare on this platform.
  virtual void ParentWindowWillClose() = 0;
  // Asks the browser to close. Without `force_close` the page may refuse (an
  // unload handler); when it agrees the client's DoClose decides what follows.
  virtual void CloseBrowser(bool force_close) = 0;
  // The widget that shows the browser.
  virtual CefWindowHandle GetWindowHandle() = 0;
  // Always false: every browser of this engine renders into its own window.
  virtual bool IsWindowRenderingDisabled() = 0;
  virtual void SetMouseCursorChangeDisabled(bool disabled) = 0;
  // The address of this browser's developer tools on the remote inspector
  // server; empty when remote debugging is off. Only the http form exists.
  virtual CefString GetDevToolsURL(bool http_scheme) = 0;
  // Shows a file dialog for this browser; `callback` hears the chosen paths.
  void RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_name,
                     const std::vector<CefString>& accept_types, CefRefPtr<CefRunFileDialogCallback> callback);
};
