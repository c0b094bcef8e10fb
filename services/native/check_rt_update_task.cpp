// The update check's work on its own thread and its answer to the page.
#include "services/native/check_rt_update_task.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <filesystem>
#include <mutex>

#include "engine/common/command_line.h"
#include "services/app_data_path.h"
#include "services/app_paths.h"
#include "services/curl_service.h"
#include "services/default_server.h"
#include "services/native/result_object.h"
#include "services/path_encoding.h"
#include "services/read_json.h"
#include "services/update_lists.h"

namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

// Run holds this for the whole check, so a second check waits for the download and write of the
// first.
std::mutex g_one_check_at_a_time;

ptree ReadList(const fs::path& file) { return bx::ReadJson().Read(file, "root"); }

// The defaults are the answer when nothing changed: `return {}` gives need false, "Don't need to
// update!" and no list text.
struct Outcome {
  bool need = false;
  std::string info = "Don't need to update!";
  std::string update_list;  // the text written into update.list
};

// Fetches the server's list and decides what update.list must hold; writes it.
// A failing file system throws, which answers the page with the error.
Outcome Check(const std::string& url) {
  const CefString app_data = AppDataPath();
  const fs::path app_data_folder = app_data.ToString();
  // Nothing else removes what killed checks left there.
  CurlService::RemoveLeftPartialFiles(app_data_folder);
  // The server's list lands in the app-data folder under VersionListName; a failed download
  // answers with need false and writes no update.list.
  if (!CurlService().Download(app_data_folder, VersionListName(), url, nullptr, kLongestVersionList)) {
    return {false, "download update.list failed!", ""};
  }
  const ptree server_list = ReadList(app_data_folder / VersionListName());
  const fs::path local_list = AppPaths::GetInstance()->programFolder / VersionListName();

  // Without a usable local list, the server's list is fetched whole.
  Outcome outcome{true, "update all!", ""};
  // The whole server list is written when there is no local list, or when the local list has no
  // "file" member and is deleted.
  ptree to_write = server_list;
  if (fs::exists(local_list)) {
    const ptree local = ReadList(local_list);
    const auto local_files = local.find("file");
    const auto server_files = server_list.find("file");
    const auto download_url = server_list.find("downloadurl");
    if (local_files == local.not_found()) {
      fs::remove_all(local_list);
    } else if (server_files == server_list.not_found() || download_url == server_list.not_found()) {
      return {false, "Format of the download file  is error, don't need update!", ""};
    } else {
      // An empty result means no file differs, so the default Outcome is returned.
      ptree changed = ChangedFiles(server_files->second, local_files->second);
      if (changed.empty()) return {};
      outcome.info = "need update!";
      // update.list then holds "file" with only the changed entries, followed by the server's
      // "downloadurl" entry as it stands.
      to_write.clear();
      to_write.push_back({"file", changed});
      to_write.push_back(*download_url);
    }
  }
  try {
    // ReplaceListFile returns the text it wrote, which the page receives as "updatelist".
    outcome.update_list = ReplaceListFile(UpdateListPath(app_data), to_write);
  } catch (const std::exception& error) {
    return {false, std::string("write update.list failed: ") + error.what(), ""};
  }
  return outcome;
}

}  // namespace

CheckRtUpdateTask::CheckRtUpdateTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                                     CefRefPtr<CefV8Value> object)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)) {}

std::string CheckRtUpdateTask::VersionListUrl() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  // The switch counts even with an empty value.
  const std::string server = command_line && command_line->HasSwitch("tarvserver")
                                 ? command_line->GetSwitchValue("tarvserver").ToString()
                                 : brelt::kDefaultServer;
  // A random UUID as the query makes each request's URL distinct.
  return server + "/sites/default/files/tarvick/devlatest/version.list?" +
         boost::uuids::to_string(boost::uuids::random_generator()());
}

void CheckRtUpdateTask::Run() {
  std::lock_guard<std::mutex> one_check(g_one_check_at_a_time);
  const Outcome outcome = Check(VersionListUrl());
  // `outcome` is copied into the closure because it ends with Run; the lock is released once Run
  // returns, before the page is answered.
  PostCompletion([this, outcome] { OnComplete(outcome.need, outcome.info, outcome.update_list); });
}

void CheckRtUpdateTask::OnComplete(bool need, const std::string& info, const std::string& update_list) {
  // The result object is made only inside the page's context, which the V8 values need.
  InPageContext([&] {
    CefRefPtr<CefV8Value> result = MakeResult(need, info);
    if (!update_list.empty()) {
      result->SetValue("updatelist", CefV8Value::CreateString(update_list), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    CallCallback(result);
  });
}
