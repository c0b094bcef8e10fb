// The main window of openweb: placement over the work area, the browser in
// its client area, and the close order (the browser first, then the window).
#include "shell/browser/main_window.h"

#include <filesystem>

#include "engine/browser/app_lifecycle.h"
#include "engine/browser/browser_host.h"
#include "engine/browser/settings.h"
#include "engine/common/cef_string.h"
#include "engine/common/task.h"
#include "services/app_paths.h"
#include "services/message_utils.h"
#include "shell/browser/client_handler.h"
#include "shell/common/local_page_address.h"

namespace {

constexpr char kWindowTitle[] = "brelt";
constexpr char kIconName[] = "brelt.ico";
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr char kUrlIsNull[] = "url is null!";

std::string ProgramFolder() { return AppPaths::GetInstance()->programFolder.string(); }

// The window's answers to its events.
class MainWindowProcedure : public engine::WindowProcedure {
 public:
  void SetWindow(engine::TopLevelWindow* window) { window_ = window; }

  // The browser keeps covering the client area.
  void OnSize() override {
    CefRefPtr<CefBrowser> browser = g_clientHandler ? g_clientHandler->GetBrowser() : nullptr;
    if (!browser || !window_) return;
    engine::MoveChildWindow(browser->GetHost()->GetWindowHandle(), window_->GetClientRect());
  }

  // The first close request goes to the browser, which closes the window once
  // it has agreed; the request that follows lets the window go.
  bool OnCloseRequest() override {
    if (!g_clientHandler || g_clientHandler->IsClosing()) return false;
    CefRefPtr<CefBrowser> browser = g_clientHandler->GetBrowser();
    if (!browser) return false;
    browser->GetHost()->CloseBrowser(false);
    return true;
  }

  // Without an open browser nothing else would end the loop (a window closed
  // before its browser was reported); open popups keep it running.
  void OnDestroy() override {
    CefPostTask(TID_UI, engine::MakeTask([] {
                  if (ClientHandler::BrowserCount() == 0) CefQuitMessageLoop();
                }));
  }

 private:
  engine::TopLevelWindow* window_ = nullptr;
};

}  // namespace

std::string AppendIconName(const std::string& folder) { return (std::filesystem::path(folder) / kIconName).string(); }

CefRect InitialWindowRectFor(const std::optional<platform::WorkArea>& work_area) {
  CefRect rect{0, 0, kDefaultWidth, kDefaultHeight};
  if (!work_area) return rect;
  if (work_area->right != 0 && work_area->bottom != 0) {
    rect.width = work_area->right - work_area->left;
    rect.height = work_area->bottom - work_area->top;
  }
  if (work_area->left != 0 || work_area->top != 0) {
    rect.x = work_area->left;
    rect.y = work_area->top;
  }
  return rect;
}

CefRect GetInitialWindowRect() {
  platform::WorkArea area;
  if (!platform::GetDesktopWorkArea(&area)) return InitialWindowRectFor(std::nullopt);
  return InitialWindowRectFor(area);
}

std::unique_ptr<engine::TopLevelWindow> CreateMainWindow(engine::WindowProcedure* procedure) {
  std::unique_ptr<engine::TopLevelWindow> window = engine::TopLevelWindow::Create(
      kWindowTitle, AppendIconName(ProgramFolder()), GetInitialWindowRect(), procedure);
  if (window) window->Show();
  return window;
}

std::string StartAddress(CefRefPtr<CefCommandLine> command_line, const std::string& program_folder) {
  if (!command_line) return std::string();
  if (command_line->HasSwitch("localurl")) {
    return LocalPageAddress(program_folder, command_line->GetSwitchValue("localurl").ToString());
  }
  if (command_line->HasSwitch("url")) return command_line->GetSwitchValue("url").ToString();
  return std::string();
}

bool OpenWeb(AppContext& context) {
  MainWindowProcedure procedure;
  std::unique_ptr<engine::TopLevelWindow> window = CreateMainWindow(&procedure);
  if (!window) return false;
  procedure.SetWindow(window.get());
  context.browserRect = window->GetClientRect();

  CefBrowserSettings settings;
  settings.default_encoding = "utf-8";
  settings.universal_access_from_file_urls = STATE_ENABLED;
  settings.file_access_from_file_urls = STATE_ENABLED;
  CefWindowInfo window_info;
  window_info.SetAsChild(window->GetHandle(), context.browserRect);

  g_clientHandler = new ClientHandler();

  const std::string address = StartAddress(CefCommandLine::GetGlobalCommandLine(), ProgramFolder());
  if (address.empty()) bx::MessageUtils::ShowMessage(kUrlIsNull, bx::kMainWinCaption);

  // Without a running engine (a second openweb after shutdown) no browser would
  // ever end the loop.
  if (!CefBrowserHost::CreateBrowser(window_info, g_clientHandler, address, settings)) return false;
  CefRunMessageLoop();
  CefShutdown();
  return true;
}
