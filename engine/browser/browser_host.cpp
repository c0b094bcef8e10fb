// Creating a browser and its file dialogs; the rest of a browser's host
// operations belong to WebViewBrowser.
#include "engine/browser/browser_host.h"

#include <utility>

#include "engine/browser/file_dialog.h"
#include "engine/browser/web_view_browser.h"

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings) {
  return engine::CreateWebViewBrowser(window_info, client, url, settings);
}

void CefBrowserHost::RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_name,
                                   const std::vector<CefString>& accept_types,
                                   CefRefPtr<CefRunFileDialogCallback> callback) {
  engine::ShowFileDialog(this, mode, title, default_file_name, accept_types, std::move(callback));
}
