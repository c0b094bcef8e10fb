// The task of "upload": packs the scene's working folder into "kvx_scene.zip"
// inside it and posts the archive with the page's text to the server.
#pragma once

#include <filesystem>
#include <string>

#include "services/message_utils.h"
#include "services/native/task_base.h"

class UploadTask : public CallbackTask, public virtual bx::MessageUtils {
 public:
  UploadTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
             std::filesystem::path source_dir, std::string url, std::string data);

  void Run() override;

 private:
  void PackAndPost();

  std::filesystem::path source_dir_;
  std::string url_;
  std::string data_;

  IMPLEMENT_REFCOUNTING(UploadTask);
};
