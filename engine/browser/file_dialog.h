// File dialogs of a browser (CefBrowserHost::RunFileDialog): a GTK file
// chooser over the browser's window, answered to a callback when dismissed.
//
// Tests never click: when the environment variable BRELT_FILE_DIALOG_ANSWERS
// is set, no dialog is shown and each dialog of the process takes the next
// line of its value as the answer (the last line answers every later
// dialog): "cancel" for a cancelled dialog, "accept" for the proposed path
// (a save dialog's default file name), otherwise the chosen path. When
// BRELT_FILE_DIALOG_LOG names a file, every dialog appends one line to it:
// its mode ("open", "open-multiple", "save"), a tab and its answer.
#pragma once

#include <vector>

#include "engine/browser/browser_host.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefRunFileDialogCallback : public virtual CefBaseRefCounted {
 public:
  // `file_paths` holds the chosen full paths; empty when the dialog was cancelled.
  virtual void OnFileDialogDismissed(CefRefPtr<CefBrowserHost> browser_host,
                                     const std::vector<CefString>& file_paths) = 0;
};

namespace engine {

// CefBrowserHost::RunFileDialog for `host`.
void ShowFileDialog(CefRefPtr<CefBrowserHost> host, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& default_file_name, const std::vector<CefString>& accept_types,
                    CefRefPtr<CefRunFileDialogCallback> callback);

}  // namespace engine
