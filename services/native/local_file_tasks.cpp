// The local file tasks. Texts are UTF-8 on both sides: what the page saves is
// written as its UTF-8 bytes, and a file is handed back as the same bytes.
#include "services/native/local_file_tasks.h"

#include <boost/locale/utf.hpp>
#include <filesystem>
#include <stdexcept>

#include "platform/file_replace.h"
#include "platform/regular_file.h"
#include "services/native/result_object.h"
#include "services/path_encoding.h"
#include "services/reading_turn.h"

namespace fs = std::filesystem;

namespace {

// The bytes as UTF-8 text: each byte that starts no valid sequence becomes
// U+FFFD, so a file in another encoding reads as mended text, not as none.
std::string MendedUtf8(const std::string& bytes) {
  namespace utf = boost::locale::utf;
  std::string text;
  text.reserve(bytes.size());
  for (auto it = bytes.begin(); it != bytes.end();) {
    const auto start = it;
    const utf::code_point c = utf::utf_traits<char>::decode(it, bytes.end());
    if (c == utf::illegal || c == utf::incomplete) {
      text += "\xEF\xBF\xBD";
      it = start + 1;
    } else {
      text.append(start, it);
    }
  }
  return text;
}

}  // namespace

RenderJsonTask::RenderJsonTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                               CefRefPtr<CefV8Value> object, fs::path file, std::string key)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)),
      file_(std::move(file)),
      key_(std::move(key)) {}

void RenderJsonTask::Run() {
  try {
    std::vector<std::string> names;
    // A failed read has shown its box and leaves an empty tree: no names.
    ReadAndUse(file_, key_, [&](const boost::property_tree::ptree& node) {
      for (const auto& entry : node) names.push_back(entry.second.get<std::string>("name"));
    });
    PostNames(std::move(names));
  } catch (const std::exception& e) {
    bx::MessageUtils::ShowMessage(e.what(), bx::kRenderJsonTaskCaption);  // the page gets no answer
  }
}

void RenderJsonTask::PostNames(std::vector<std::string> names) {
  PostCompletion([this, names = std::move(names)] {
    InPageContext([&] {
      CefRefPtr<CefV8Value> list = CefV8Value::CreateArray(static_cast<int>(names.size()));
      for (size_t i = 0; i < names.size(); ++i) list->SetValue(static_cast<int>(i), CefV8Value::CreateString(names[i]));
      CefRefPtr<CefV8Value> result = MakeResult(!names.empty(), std::string());
      result->SetValue("info", list, V8_PROPERTY_ATTRIBUTE_NONE);
      CallCallback(result);
    });
  });
}

SaveToFileTask::SaveToFileTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                               CefRefPtr<CefV8Value> object, fs::path folder, fs::path file_name, std::string text)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)),
      folder_(std::move(folder)),
      file_name_(std::move(file_name)),
      text_(std::move(text)) {}

void SaveToFileTask::Run() {
  try {
    if (folder_.empty() || file_name_.empty()) {
      PostResult(false, "dir path or filename is empty ...");
      return;
    }
    if (!fs::exists(folder_)) fs::create_directories(folder_);
    const bool saved = Save();
    PostResult(saved, saved ? "save dir to file is success ." : "save dir to file is failed .");
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kSaveJsonTaskCaption);  // the page gets no answer
  }
}

bool SaveToFileTask::Save() const {
  try {
    platform::ReplaceFileWithBytes(text_, bx::JoinBelow(folder_, file_name_));
    return true;
  } catch (const fs::filesystem_error&) {
    return false;  // the page is answered that the save failed
  }
}

ReadFromFileTask::ReadFromFileTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                                   CefRefPtr<CefV8Value> object, fs::path file)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)), file_(std::move(file)) {}

void ReadFromFileTask::Run() {
  try {
    std::error_code error;
    // A path holding a NUL names no file; the system would read the file
    // that its part before the NUL names.
    if (file_.native().find('\0') != std::string::npos || !fs::exists(file_, error)) {
      PostResult(false, "Read file path is not exists ...");
      return;
    }
    // A text that the page's string cannot hold is never read: it would take
    // memory several times its size and then end the renderer.
    if (fs::is_regular_file(file_, error) && fs::file_size(file_) > kLongestPageText) {
      throw std::length_error(file_.string() + " is too long for the page");
    }
    std::string text;
    {
      const ReadingTurn turn;
      // A folder, a FIFO or a device cannot be read as a file: it answers an
      // empty text instead of blocking or reading without end.
      text = MendedUtf8(platform::ReadRegularFile(file_).value_or(std::string()));
    }
    PostResult(true, text);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kReadJsonTaskCaption);  // the page gets no answer
  }
}
