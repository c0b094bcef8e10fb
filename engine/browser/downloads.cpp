// Downloads of the views of a web context for the download handler of the
// view's client: where the file goes (through a save dialog when asked), and
// its end. A view whose client has no download handler keeps WebKit's own
// choice (the XDG download folder).
//
// A download stays with the browser whose page started it, also once that
// view has gone (a popup that closes itself as its download starts): the
// browser's download handler still decides, and a save dialog still asks,
// without a window over it. WebKit's own choice would save the file unasked.
// A download that no browser's page started is cancelled.
//
// WebKit writes a download into a hidden file of its own beside the chosen
// path, which takes the chosen name only once the download is whole. WebKit
// itself would open the chosen name at the start (writing through a link
// there, waiting for ever on a FIFO) and report a download that the server
// cut off as finished, leaving the short file under the name, in place of
// the user's file that stood there.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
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
constexpr char kTargetKey[] = "brelt-download-target";
constexpr char kFailedKey[] = "brelt-download-failed";
// Hidden, and of a fixed length, so that the longest chosen name still has one.
constexpr char kPartialPrefix[] = ".download-";

// The path the download takes once whole; empty before one is chosen.
std::string TargetOf(WebKitDownload* download) {
  const auto* target = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kTargetKey));
  return target ? target : "";
}

std::string PathOfUri(const char* uri) {
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  std::string result(path ? path : "");
  g_free(path);
  return result;
}

class DownloadItem : public CefDownloadItem, public CefDownloadItemCallback {
 public:
  DownloadItem(WebKitDownload* download, CefRefPtr<WebViewBrowser> browser)
      : download_(download), browser_(std::move(browser)) {}

  // The browser whose page started the download; empty when none did.
  const CefRefPtr<WebViewBrowser>& browser() const { return browser_; }

  CefString GetURL() override {
    WebKitURIRequest* request = webkit_download_get_request(download_);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
  }
  CefString GetFullPath() override { return TargetOf(download_); }
  void Cancel() override { webkit_download_cancel(download_); }

 private:
  WebKitDownload* download_;  // the download keeps its item
  CefRefPtr<WebViewBrowser> browser_;
  IMPLEMENT_REFCOUNTING(DownloadItem);
};

// The partial files of the downloads under way; they go with the engine,
// which ends the downloads without finishing them.
std::set<std::string>& UnfinishedPartials() {
  static std::set<std::string> partials;
  return partials;
}

void RemovePartial(const std::string& partial) {
  std::error_code error;  // a partial that is already gone is what is wanted
  std::filesystem::remove(partial, error);
  // WebKit's own file of the bytes received so far.
  std::filesystem::remove(partial + ".wkdownload", error);
  UnfinishedPartials().erase(partial);
}

void RemoveUnfinishedPartials(gpointer, GObject*) {
  while (!UnfinishedPartials().empty()) RemovePartial(*UnfinishedPartials().begin());
}

std::string PartialPathBeside(const std::string& target) {
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", g_random_int(), g_random_int());
  return (std::filesystem::path(target).parent_path() / (std::string(kPartialPrefix) + suffix)).string();
}

void SetDestination(WebKitDownload* download, const std::string& path) {
  const std::string partial = PartialPathBeside(path);
  gchar* uri = g_filename_to_uri(partial.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return;
  }
  UnfinishedPartials().insert(partial);
  g_object_set_data_full(G_OBJECT(download), kTargetKey, g_strdup(path.c_str()), g_free);
  // A name of its own: WebKit never replaces a file there.
  webkit_download_set_allow_overwrite(download, FALSE);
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
    if (show_dialog) {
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
  CefRefPtr<WebViewBrowser> browser = ItemOf(download)->browser();
  if (!browser) {
    std::cerr << "a download that no page started is cancelled" << std::endl;
    webkit_download_cancel(download);
    return TRUE;
  }
  CefRefPtr<CefDownloadHandler> handler = DownloadHandlerOf(browser);
  if (!handler) return FALSE;
  handler->OnBeforeDownload(browser.get(), ItemOf(download), suggested_name ? suggested_name : "",
                            new BeforeDownloadCallback(download, browser));
  return TRUE;
}

void ReportUpdate(WebKitDownload* download) {
  const CefRefPtr<WebViewBrowser>& browser = ItemOf(download)->browser();
  if (CefRefPtr<CefDownloadHandler> handler = DownloadHandlerOf(browser))
    handler->OnDownloadUpdated(browser.get(), ItemOf(download), ItemOf(download));
}

// A body shorter than the server announced was cut off. The announced length
// of an encoded body is not the length of what WebKit writes.
bool IsCutOff(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return false;
  const guint64 announced = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (announced == 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)) return false;
  return webkit_download_get_received_data_length(download) < announced;
}

// The whole download takes its name (the user agreed to replace what stands
// there); anything else leaves the name as it was.
void PutInPlace(WebKitDownload* download) {
  const std::string target = TargetOf(download);
  const std::string partial = PathOfUri(webkit_download_get_destination(download));
  if (target.empty() || partial.empty()) return;
  const bool failed = g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr;
  if (!failed && IsCutOff(download)) {
    std::cerr << "the download of " << target << " was cut off after "
              << webkit_download_get_received_data_length(download) << " bytes and is not kept" << std::endl;
  } else if (!failed) {
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    if (!error) {
      UnfinishedPartials().erase(partial);
      return;
    }
    std::cerr << "the download could not be saved as " << target << ": " << error.message() << std::endl;
  }
  RemovePartial(partial);
}

void OnFailed(WebKitDownload* download, GError*, gpointer) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
}

// WebKit reports the end of every download, failed ones after their failure.
void OnFinished(WebKitDownload* download, gpointer) {
  PutInPlace(download);
  ReportUpdate(download);
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* item = new DownloadItem(download, WebViewBrowserOf(webkit_download_get_web_view(download)));
  item->AddRef();
  g_object_set_data_full(G_OBJECT(download), kItemKey, item,
                         [](gpointer data) { static_cast<DownloadItem*>(data)->Release(); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
}

}  // namespace

void ConnectDownloads(WebKitWebContext* context) {
  g_object_weak_ref(G_OBJECT(context), RemoveUnfinishedPartials, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace engine
