// The scene upload: pack, post, answer. Uploads of one process run one after
// the other: they all pack the one folder of the switch "dir" into the same
// archive, which two packers at once would corrupt. The archive stays in the
// folder after the upload.
#include "services/native/upload_task.h"

#include <boost/filesystem/operations.hpp>
#include <mutex>

#include "services/curl_service.h"
#include "services/path_encoding.h"
#include "services/zip_utils.h"

namespace {

const char kArchiveName[] = "kvx_scene.zip";

std::mutex& SceneUploadLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

UploadTask::UploadTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                       CefRefPtr<CefV8Value> object, std::wstring sourceDir, std::string url, std::string data)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)),
      sourceDir_(std::move(sourceDir)),
      url_(std::move(url)),
      data_(std::move(data)) {}

void UploadTask::Run() {
  try {
    if (sourceDir_.empty()) {
      ShowMessage("source dir is missing ...", bx::kUploadTaskCaption);
      return;
    }
    PackAndPost();
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kUploadTaskCaption);  // the page gets no answer
  }
}

void UploadTask::PackAndPost() {
  bx::UseUtf8PathEncoding();
  std::lock_guard<std::mutex> one_at_a_time(SceneUploadLock());
  const boost::filesystem::path archive = bx::WidePath(sourceDir_) / kArchiveName;
  // The archive of an earlier upload would be packed into the new one, and
  // the entries of files removed since would travel on: it is made anew.
  boost::system::error_code error;
  boost::filesystem::remove(archive, error);  // when it stays, packing fails and says so
  std::string info = "source dir compression file is failed !";
  bool suc = false;
  if (bx::ZipUtils().Compress(bx::ToWide(archive.string()), sourceDir_)) {
    suc = CurlService().Upload(info, archive, url_, data_, kArchiveName);
  }
  PostResult(suc, info);
}
