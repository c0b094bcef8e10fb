// The scene upload: pack, post, answer. Uploads of one process run one after
// the other: they all pack the one folder of the switch "dir" into the same
// archive, which two packers at once would corrupt. The archive stays in the
// folder after the upload.
#include "services/native/upload_task.h"

#include <filesystem>
#include <mutex>

#include "services/curl_service.h"
#include "services/zip_utils.h"

namespace {

const char kArchiveName[] = "kvx_scene.zip";

std::mutex& SceneUploadLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

UploadTask::UploadTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                       CefRefPtr<CefV8Value> object, std::filesystem::path source_dir, std::string url, std::string data)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)),
      source_dir_(std::move(source_dir)),
      url_(std::move(url)),
      data_(std::move(data)) {}

void UploadTask::Run() {
  try {
    if (source_dir_.empty()) {
      ShowMessage("source dir is missing ...", bx::kUploadTaskCaption);
      return;
    }
    PackAndPost();
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kUploadTaskCaption);  // the page gets no answer
  }
}

void UploadTask::PackAndPost() {
  std::lock_guard<std::mutex> one_at_a_time(SceneUploadLock());
  const std::filesystem::path archive = source_dir_ / kArchiveName;
  // The archive of an earlier upload would be packed into the new one, and
  // the entries of files removed since would travel on: it is made anew.
  std::error_code error;
  std::filesystem::remove(archive, error);  // when it stays, packing fails and says so
  std::string info = "source dir compression file is failed !";
  bool suc = false;
  if (bx::ZipUtils().Compress(archive, source_dir_)) {
    suc = CurlService().Upload(info, archive, url_, data_, kArchiveName);
  }
  PostResult(suc, info);
}
