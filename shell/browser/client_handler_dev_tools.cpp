// ClientHandler's context menu (none without KVDEBUG; with it the engine's
// menu and "&Show DevTools"), the developer tools in a popup or a new
// instance of the program, and downloads into the Documents folder.
#include <cstdlib>
#include <filesystem>

#include "engine/browser/browser_host.h"
#include "engine/browser/process_launch.h"
#include "engine/common/command_line.h"
#include "engine/common/frame.h"
#include "engine/common/task.h"
#include "platform/documents_folder.h"
#include "shell/browser/client_handler.h"

namespace {

constexpr int kShowDevToolsCommand = MENU_ID_USER_FIRST;
constexpr char kShowDevToolsLabel[] = "&Show DevTools";
constexpr char kDebugVariable[] = "KVDEBUG";
// The name a download gets when the page suggests none that can stand in a folder.
constexpr char kDefaultDownloadName[] = "download";

std::string DevToolsUrl(CefRefPtr<CefBrowser> browser) { return browser->GetHost()->GetDevToolsURL(true); }

// Starts this program again with the single switch "url"; on the launcher thread.
void LaunchSelfWithUrl(const std::string& url) {
  if (!CefCurrentlyOn(TID_PROCESS_LAUNCHER)) {
    CefPostTask(TID_PROCESS_LAUNCHER, engine::MakeTask([url] { LaunchSelfWithUrl(url); }));
    return;
  }
  CefString program;
  if (!CefGetPath(PK_FILE_EXE, program)) return;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->SetProgram(program);
  command_line->AppendSwitchWithValue("url", url);
  CefLaunchProcess(command_line);
}

// A suggested name of one path element: separators and ".." steps cannot lead out of the folder.
std::string SafeFileName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return kDefaultDownloadName;
  return name;
}

}  // namespace

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  REQUIRE_UI_THREAD();
  (void)frame;
  if (!std::getenv(kDebugVariable)) {
    model->Clear();
    return;
  }
  if ((params->GetTypeFlags() & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) == 0) return;
  if (model->GetCount() > 0) model->AddSeparator();
  model->AddItem(kShowDevToolsCommand, kShowDevToolsLabel);
  const std::string url = DevToolsUrl(browser);
  if (url.empty() || open_dev_tools_urls_.count(url)) model->SetEnabled(kShowDevToolsCommand, false);
}

bool ClientHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params, int command_id,
                                         EventFlags event_flags) {
  REQUIRE_UI_THREAD();
  (void)frame, (void)params, (void)event_flags;
  if (command_id != kShowDevToolsCommand) return false;
  OpenDevTools(browser);
  return true;
}

void ClientHandler::OpenDevTools(CefRefPtr<CefBrowser> browser) {
  const std::string url = DevToolsUrl(browser);
  if (url.empty()) return;
  if (external_dev_tools_) {
    LaunchSelfWithUrl(url);
    return;
  }
  if (!open_dev_tools_urls_.insert(url).second) return;
  browser->GetMainFrame()->ExecuteJavaScript("window.open('" + url + "');", "about:blank", 0);
}

std::string ClientHandler::DownloadTargetPath(const std::string& file_name) {
  std::optional<std::string> folder = platform::DocumentsFolder();
  if (!folder) return std::string();
  return (std::filesystem::path(*folder) / SafeFileName(file_name)).string();
}

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                     const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) {
  REQUIRE_UI_THREAD();
  (void)browser, (void)download_item;
  callback->Continue(DownloadTargetPath(suggested_name), true);
}
