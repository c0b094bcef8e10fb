// Downloads of the views of a web context for the download handler of the
// view's client: where the file goes (through a save dialog when asked), and
// its end. A view whose client has no download handler keeps WebKit's own
// choice (the XDG download folder).
#include <webkit2/webkit2.h>

#include <vector>

#include "engine/browser/browser_host.h"
#include "engine/browser/file_dialog.h"
#include "engine/browser/gobject_ptr.h"
#include "engine/browser/view_signals.h"
#include "engine/browser/web_view_browser.h"
#include "engine/common/download_handler.h"

namespace engine {

namespace {

constexpr char kItemKey[] = "brelt-download-item";

class DownloadItem : public CefDownloadItem, public CefDownloadItemCallback {
 public:
  explicit DownloadItem(WebKitDownload* download) : download_(download) {}

  CefString GetURL() override {
    WebKitURIRequest* request = webkit_download_get_request(download_);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
  }
  CefString GetFullPath() override {
    const char* destination = webkit_download_get_destination(download_);
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    CefString result(path ? path : "");
    g_free(path);
    return result;
  }
  void Cancel() override { webkit_download_cancel(download_); }

 private:
  WebKitDownload* download_;  // the download keeps its item
  IMPLEMENT_REFCOUNTING(DownloadItem);
};

void SetDestination(WebKitDownload* download, const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return;
  }
  // The save dialog has asked before a file is replaced.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

class SaveDialogAnswer : public CefRunFileDialogCallback {
 public:
  explicit SaveDialogAnswer(WebKitDownload* download) : download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {}
  void OnFileDialogDismissed(CefRefPtr<CefBrowserHost>, const std::vector<CefString>& file_paths) override {
    if (file_paths.empty())
      webkit_download_cancel(download_.get());
    else
      SetDestination(download_.get(), file_paths[0]);
  }

 private:
  GObjectPtr<WebKitDownload> download_;
  IMPLEMENT_REFCOUNTING(SaveDialogAnswer);
};

// The download waits for this answer; unanswered, it is cancelled.
class BeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  BeforeDownloadCallback(WebKitDownload* download, CefRefPtr<WebViewBrowser> browser)
      : download_(WEBKIT_DOWNLOAD(g_object_ref(download))), browser_(std::move(browser)) {}
  ~BeforeDownloadCallback() override {
    if (!answered_) webkit_download_cancel(download_.get());
  }
  void Continue(const CefString& download_path, bool show_dialog) override {
    if (answered_) return;
    answered_ = true;
    if (show_dialog && browser_->web_view()) {
      browser_->RunFileDialog(FILE_DIALOG_SAVE, CefString(), download_path, {}, new SaveDialogAnswer(download_.get()));
    } else if (download_path.empty()) {
      webkit_download_cancel(download_.get());
    } else {
      SetDestination(download_.get(), download_path);
    }
  }

 private:
  GObjectPtr<WebKitDownload> download_;
  CefRefPtr<WebViewBrowser> browser_;
  bool answered_ = false;
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

CefRefPtr<CefDownloadHandler> DownloadHandlerOf(const CefRefPtr<WebViewBrowser>& browser) {
  return browser && browser->client() ? browser->client()->GetDownloadHandler() : nullptr;
}

DownloadItem* ItemOf(WebKitDownload* download) {
  return static_cast<DownloadItem*>(g_object_get_data(G_OBJECT(download), kItemKey));
}

gboolean OnDecideDestination(WebKitDownload* download, const gchar* suggested_name, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(webkit_download_get_web_view(download));
  CefRefPtr<CefDownloadHandler> handler = DownloadHandlerOf(browser);
  if (!handler) return FALSE;
  handler->OnBeforeDownload(browser.get(), ItemOf(download), suggested_name ? suggested_name : "",
                            new BeforeDownloadCallback(download, browser));
  return TRUE;
}

void ReportUpdate(WebKitDownload* download) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(webkit_download_get_web_view(download));
  if (CefRefPtr<CefDownloadHandler> handler = DownloadHandlerOf(browser))
    handler->OnDownloadUpdated(browser.get(), ItemOf(download), ItemOf(download));
}

// WebKit reports the end of every download, failed ones after their failure.
void OnFinished(WebKitDownload* download, gpointer) { ReportUpdate(download); }

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* item = new DownloadItem(download);
  item->AddRef();
  g_object_set_data_full(G_OBJECT(download), kItemKey, item,
                         [](gpointer data) { static_cast<DownloadItem*>(data)->Release(); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
}

}  // namespace

void ConnectDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace engine
