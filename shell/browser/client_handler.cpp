// ClientHandler's construction and the life span of the browsers: which one is
// the main browser, the popups, the count of open browsers and the end of the
// message loop when the last one has closed.
#include "shell/browser/client_handler.h"

#include <atomic>

#include "engine/browser/app_lifecycle.h"
#include "engine/browser/browser_host.h"
#include "engine/common/command_line.h"
#include "engine/common/frame.h"
#include "engine/common/task.h"
#include "shell/browser/app_context.h"

namespace {

// Where a crashed page is sent when the command line names no start address.
constexpr char kDefaultStartupUrl[] = "http://www.kovra.com/";

// Open browsers of the process, the main browser and every popup.
std::atomic<int> g_browserCount{0};

}  // namespace

CefRefPtr<ClientHandler> g_clientHandler;

ClientHandler::ClientHandler() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (command_line) {
    startup_url_ = command_line->GetSwitchValue("url").ToString();
    external_dev_tools_ =
        command_line->HasSwitch("external-devtools") || command_line->HasSwitch("off-screen-rendering-enabled");
    mouse_cursor_change_disabled_ = command_line->HasSwitch("mouse-cursor-change-disabled");
  }
  if (startup_url_.empty()) startup_url_ = kDefaultStartupUrl;
}

ClientHandler::~ClientHandler() = default;

int ClientHandler::BrowserCount() { return g_browserCount; }

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& target_url, const CefString& target_frame_name,
                                  const CefPopupFeatures& popup_features, CefWindowInfo& window_info,
                                  CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                  bool* no_javascript_access) {
  REQUIRE_UI_THREAD();
  (void)frame, (void)target_url, (void)target_frame_name, (void)popup_features, (void)window_info, (void)client,
      (void)settings, (void)no_javascript_access;
  // A browser without a window of its own cannot give one to its popups.
  return browser->GetHost()->IsWindowRenderingDisabled();
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  REQUIRE_UI_THREAD();
  if (mouse_cursor_change_disabled_) browser->GetHost()->SetMouseCursorChangeDisabled(true);

  std::lock_guard<std::mutex> guard(lock_);
  if (!browser_) {
    browser_ = browser;
    browser_id_ = browser->GetIdentifier();
  } else if (browser->IsPopup()) {
    popup_browsers_.push_back(browser);
  }
  ++g_browserCount;
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  REQUIRE_UI_THREAD();
  if (browser_id_ == browser->GetIdentifier()) {
    browser->GetHost()->ParentWindowWillClose();
    is_closing_ = true;
  }
  // The engine goes on and closes the browser's top-level window.
  return false;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  REQUIRE_UI_THREAD();
  if (browser_id_ == browser->GetIdentifier()) {
    browser_ = nullptr;
  } else if (browser->IsPopup()) {
    open_dev_tools_urls_.erase(browser->GetMainFrame()->GetURL().ToString());
    for (auto it = popup_browsers_.begin(); it != popup_browsers_.end(); ++it) {
      if ((*it)->IsSame(browser)) {
        popup_browsers_.erase(it);
        break;
      }
    }
  }
  if (--g_browserCount == 0) CefQuitMessageLoop();
}
