// The browser's handling of "updateRt": the download (update_download.cpp),
// then the updater started in a console of its own and the asking browser
// closed, so that brelt ends and the updater can install the rest.
#include "shell/browser/update_launch.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/browser/browser_host.h"
#include "engine/common/process_message.h"
#include "platform/console_window.h"
#include "services/app_paths.h"
#include "services/path_encoding.h"
#include "services/update_lists.h"
#include "shell/browser/update_download.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStarted[] = "download update file success!";

// Set once this process has started the updater, which then waits for brelt
// to end. A later request (a second click that arrives before the close has
// gone through) is answered as the first was and starts no second updater:
// two would install the same files side by side, and the one that finishes
// last finds the download folder gone and reports a failed update.
bool g_updater_started = false;

// The updater gets its arguments as a vector: no shell reads the paths.
bool StartUpdater(const fs::path& program_folder, const fs::path& update_list) {
  const std::vector<std::string> argv{AppendUpdaterName(program_folder).string(),
                                      "--file=" + update_list.string(),
                                      "--dir=" + DownloadFolder(update_list).string()};
  try {
    platform::StartInConsole(argv, (update_list.parent_path() / UpdaterLogName()).string());
    return true;
  } catch (const std::exception& error) {
    std::cerr << "starting " << argv[0] << " failed: " << error.what() << std::endl;
    return false;  // the page hears "Start update.exe failed!"
  }
}

// The program folder and the switches are those of the process's start, so
// the paths are made at the first request and kept: a page may ask again and
// again, and only whether update.list is there can change between requests.
const UpdateDownload& UpdatePaths() {
  static const UpdateDownload kPaths{AppPaths::GetInstance()->programFolder, UpdateListPath(CefString())};
  return kPaths;
}

void Reply(CefRefPtr<CefBrowser> browser, const CefString& callback_id, bool flag, const std::string& text) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("updateRt");
  CefRefPtr<CefListValue> arguments = reply->GetArgumentList();
  arguments->SetString(0, callback_id);
  arguments->SetBool(1, flag);
  arguments->SetString(2, text);
  browser->SendProcessMessage(PID_RENDERER, reply);
}

}  // namespace

void LaunchUpdate(CefRefPtr<CefBrowser> browser, const CefString& callback_id) {
  if (g_updater_started) {
    Reply(browser, callback_id, false, kStarted);
    browser->GetHost()->CloseBrowser(false);
    return;
  }
  const UpdateDownload& paths = UpdatePaths();
  UpdateDownloadResult result;
  try {
    result = DownloadUpdate(paths);
  } catch (const std::exception& error) {
    // A list or the updater that cannot be replaced ends the run here; the
    // page hears why, and nothing is started.
    result = {false, std::string("update download failed: ") + error.what(), false};
  }
  const bool started = result.start_updater && StartUpdater(paths.programFolder, paths.update_list);
  g_updater_started = started;
  if (result.start_updater) result.text = started ? kStarted : "Start update.exe failed!";
  Reply(browser, callback_id, result.flag, result.text);
  if (started) browser->GetHost()->CloseBrowser(false);
}
