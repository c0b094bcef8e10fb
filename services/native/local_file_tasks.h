// The tasks of the page's local files: listing the names of "render.json"
// ("getRenderJson"), saving a text ("saveToFile") and reading a file back as
// text ("readFromFile").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "services/message_utils.h"
#include "services/native/task_base.h"
#include "services/read_json.h"

// Answers {suc: any name found, info: the names} for the children of the node
// that `key` selects ("root": the whole document).
class RenderJsonTask : public CallbackTask, public bx::ReadJson {
 public:
  RenderJsonTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
                 std::filesystem::path file, std::string key);
  void Run() override;

 private:
  void PostNames(std::vector<std::string> names);

  std::filesystem::path file_;
  std::string key_;
  IMPLEMENT_REFCOUNTING(RenderJsonTask);
};

// Replaces the file with the text as UTF-8: the text is written beside it and
// renamed over it, so a failed save leaves the old file as it was.
class SaveToFileTask : public CallbackTask, public virtual bx::MessageUtils {
 public:
  SaveToFileTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
                 std::filesystem::path folder, std::filesystem::path file_name, std::string text);
  void Run() override;

 private:
  bool Save() const;

  std::filesystem::path folder_;
  std::filesystem::path file_name_;
  std::string text_;
  IMPLEMENT_REFCOUNTING(SaveToFileTask);
};

// Answers the file's bytes as UTF-8 text.
class ReadFromFileTask : public CallbackTask, public virtual bx::MessageUtils {
 public:
  ReadFromFileTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
                   std::filesystem::path file);
  void Run() override;

 private:
  std::filesystem::path file_;
  IMPLEMENT_REFCOUNTING(ReadFromFileTask);
};
