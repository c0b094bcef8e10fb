// ClientHandler's answers to what the pages do: captions from titles, the
// console log, the cookies after a main-frame load, error pages, a renderer
// that ended, the space bar, dragged links, geolocation and "spotify:".
#include <filesystem>
#include <iostream>

#include "engine/browser/browser_host.h"
#include "engine/browser/top_level_window.h"
#include "engine/common/cookie_manager.h"
#include "engine/common/frame.h"
#include "engine/common/task.h"
#include "platform/regular_file.h"
#include "services/app_paths.h"
#include "services/global_switches.h"
#include "shell/browser/client_handler.h"
#include "shell/browser/page_event_texts.h"
#include "shell/browser/url_cookie_visitor.h"
#include "shell/common/lower_case.h"

namespace {

constexpr char kConsoleLogName[] = "console.log";
constexpr char kSpotifyScheme[] = "spotify:";
constexpr int kSpaceBarKeyCode = 0x20;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  REQUIRE_UI_THREAD();
  CefWindowHandle window = browser->GetHost()->GetWindowHandle();
  // The main browser's caption is its main window's.
  if (browser->GetIdentifier() == browser_id_) window = engine::GetParentWindow(window);
  engine::SetWindowText(window, title);
}

std::string ClientHandler::ConsoleLogPath() {
  std::lock_guard<std::mutex> guard(lock_);
  if (console_log_path_.empty()) {
    console_log_path_ = (AppPaths::GetInstance()->programFolder / kConsoleLogName).string();
  }
  return console_log_path_;
}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                     const CefString& source, int line) {
  (void)browser;
  const std::string path = ConsoleLogPath();
  // Bytes as they are: the entry's CR LF pairs reach the file once. A FIFO or
  // device at the log's name is refused rather than waited on by the UI thread.
  try {
    platform::AppendToRegularFile(path, ConsoleLogEntry(message, source, line));
  } catch (const std::filesystem::filesystem_error& error) {
    std::cerr << "the console message could not be written to " << path << " (" << error.code().message() << ")"
              << std::endl;
  }
  return false;
}

void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) {
  REQUIRE_UI_THREAD();
  (void)http_status_code;
  if (browser->GetIdentifier() != browser_id_ || !frame->IsMain()) return;
  CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager();
  if (!cookies) return;
  // The server that brelt's transfers address, so that they send its cookies.
  cookies->VisitUrlCookies(ServerAddress(), true, new UrlCookieVisitor(browser));
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                                const CefString& error_text, const CefString& failed_url) {
  REQUIRE_UI_THREAD();
  (void)browser;
  if (error_code == ERR_ABORTED) return;
  // The desktop's handler has taken the address.
  if (error_code == ERR_UNKNOWN_URL_SCHEME && StartsWith(frame->GetURL().ToString(), kSpotifyScheme)) return;
  frame->LoadString(LoadErrorPage(failed_url, error_text, error_code), failed_url);
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
  REQUIRE_UI_THREAD();
  (void)status;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  // Both sides in lower case: were the start address compared as given, one
  // with a capital letter (in its path, or a host that the engine reports in
  // lower case) would never match, and a start page that ends its renderer at
  // every load would be loaded again without end.
  if (!StartsWith(LowerCase(frame->GetURL().ToString()), LowerCase(startup_url_))) frame->LoadURL(startup_url_);
}

bool ClientHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                                  bool* is_keyboard_shortcut) {
  (void)browser, (void)os_event, (void)is_keyboard_shortcut;
  // The space bar reaches a page only to type a blank.
  return !event.focus_on_editable_field && event.windows_key_code == kSpaceBarKeyCode;
}

bool ClientHandler::OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                                DragOperationsMask mask) {
  (void)browser, (void)mask;
  return drag_data->IsLink();
}

void ClientHandler::OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requesting_url,
                                                   int request_id, CefRefPtr<CefGeolocationCallback> callback) {
  (void)browser, (void)requesting_url, (void)request_id;
  callback->Continue(true);
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                        bool& allow_os_execution) {
  (void)browser;
  if (StartsWith(url.ToString(), kSpotifyScheme)) allow_os_execution = true;
}
