// The task of "multiFileUpload": copies the files that the description lists
// into a work folder of its own, packs them into "temp.zip" and posts the
// archive with the fields and the description as a multipart form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/work_folder.h"
#include "services/curl_service.h"
#include "services/message_utils.h"
#include "services/native/task_base.h"

class MultiFileUploadTask : public CallbackTask, public virtual bx::MessageUtils {
 public:
  // `options` is empty in the four-argument form.
  MultiFileUploadTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
                      std::string url, std::string fields, std::string options, std::string description);

  void Run() override;

 private:
  using NamedTexts = std::vector<std::pair<std::string, std::string>>;

  // Makes this upload's own folder below "temp_cache" of the program folder,
  // removing those that killed uploads left there.
  void PrepareWorkFolder();
  // Copies the listed files; answers the conflict list, each failed path
  // followed by " copy conflict, ".
  std::string PrepareFiles();
  // The transfer; `info` receives the reply text.
  bool Upload(const std::filesystem::path& archive, std::string& info);
  // One text per top-level member of a JSON object: its value as the system's JSON writer writes it, over
  // UTF-16 text, so that the server's JSON reader reads non-ASCII characters back as they were.
  static NamedTexts FormFields(const std::string& json);
  // The time limits of the options text; a bad member is reported and ends the reading.
  CurlService::TransferLimits CurlLimits();
  void Cleanup();

  std::string url_;
  std::string fields_;
  std::string options_;
  std::string description_;
  std::filesystem::path work_folder_;
  std::optional<platform::WorkFolder> work_folder_hold_;  // keeps other uploads from removing it

  IMPLEMENT_REFCOUNTING(MultiFileUploadTask);
};
