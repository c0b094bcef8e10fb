// The multi-file upload. Each upload works in a folder of its own below
// "temp_cache", so that uploads running side by side never empty each
// other's files, and removes the folders that killed uploads left there; the
// listed files go into its "files" folder and the archive beside that
// folder, so a listed file named "temp.zip" is sent like any other.
#include "services/native/multi_file_upload_task.h"

// Boost's JSON parser still includes the old bind header; keep its global
// placeholders without the deprecation note in every build.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include <boost/property_tree/json_parser.hpp>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/regular_file.h"
#include "platform/remove_tree.h"
#include "services/app_paths.h"
#include "services/json_writer.h"
#include "services/path_encoding.h"
#include "services/read_json.h"
#include "services/zip_utils.h"

namespace fs = std::filesystem;
using boost::property_tree::ptree;

namespace {

const char kWorkFolderPrefix[] = "upload-";

// The page's texts are refused like a bad list when they nest too deep.
ptree ParseJson(const std::string& text) {
  bx::RefuseDeepNesting(text);
  std::istringstream in(text);
  ptree document;
  boost::property_tree::read_json(in, document);
  return document;
}

// The longest time limit that libcurl takes; with a longer one refused, the
// transfer would not be made at all.
constexpr long kLongestLimitSeconds = INT_MAX / 1000;

// A whole, non-negative number of seconds, given as a JSON number or text, that libcurl takes.
long Seconds(const std::string& name, const ptree& value) {
  const std::string text = value.data();
  size_t used = 0;
  long seconds = -1;
  try {
    seconds = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || seconds < 0) {
    throw std::invalid_argument("\"" + name + "\" is not a whole number of seconds: " + text);
  }
  if (seconds > kLongestLimitSeconds) {
    throw std::invalid_argument("\"" + name + "\" is longer than " + std::to_string(kLongestLimitSeconds) +
                                " seconds: " + text);
  }
  return seconds;
}

// Copies a regular file (or what a link leads to) into `folder` under its own
// name, never over a file that is there. Folders, FIFOs and devices are
// refused, also one put in the file's place while it is being looked at.
bool CopyInto(const fs::path& source, const fs::path& folder) {
  try {
    platform::CopyRegularFile(source, folder / source.filename());
    return true;
  } catch (const fs::filesystem_error&) {
    return false;  // the caller reports the path as a conflict
  }
}

// The archive in one block of its size (a block grown while reading would
// need up to twice as much memory on the way).
std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  std::string bytes(fs::file_size(file), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("the archive cannot be read: " + file.string());
  }
  return bytes;
}

}  // namespace

MultiFileUploadTask::MultiFileUploadTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback,
                                         CefRefPtr<CefV8Value> object, std::string url, std::string fields,
                                         std::string options, std::string description)
    : CallbackTask(std::move(context), std::move(callback), std::move(object)),
      url_(std::move(url)),
      fields_(std::move(fields)),
      options_(std::move(options)),
      description_(std::move(description)) {}

void MultiFileUploadTask::Run() {
  if (url_.empty()) {
    ShowMessage("Upload url is missing ...", bx::kMultiFileUploadTaskCaption);
    return;
  }
  try {
    PrepareWorkFolder();
    std::string info;
    bool suc = false;
    const std::string conflicts = PrepareFiles();
    if (!conflicts.empty()) {
      info = conflicts.substr(0, conflicts.size() - 2);
    } else {
      const fs::path archive = work_folder_ / "temp.zip";
      if (!bx::ZipUtils().Compress(archive, work_folder_ / "files")) {
        info = "MultiFileUpload Task, compression file is failed !";
      } else {
        suc = Upload(archive, info);
      }
    }
    Cleanup();
    PostResult(suc, info);
  } catch (const std::exception& e) {
    Cleanup();
    ShowMessage(e.what(), bx::kMultiFileUploadTaskCaption);  // the page gets no answer
  }
}

void MultiFileUploadTask::PrepareWorkFolder() {
  try {
    work_folder_ = AppPaths::GetInstance()->programFolder / "temp_cache" /
                   bx::UniquePath(std::string(kWorkFolderPrefix) + "%%%%-%%%%-%%%%-%%%%");
    work_folder_hold_.emplace(work_folder_, kWorkFolderPrefix);
    fs::create_directories(work_folder_ / "files");
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kMultiFileUploadTaskCaption);  // the copies fail then, each one reported
  }
}

std::string MultiFileUploadTask::PrepareFiles() {
  std::string conflicts;
  try {
    const ptree description = ParseJson(description_);
    for (const auto& entry : description.get_child("description.description")) {
      const std::string path = entry.second.get<std::string>("path");
      std::error_code error;
      // A path where nothing is, is skipped; one holding a NUL names no file
      // (the system would take the file that its part before the NUL names).
      if (path.find('\0') != std::string::npos || !fs::exists(path, error)) continue;
      if (!CopyInto(path, work_folder_ / "files")) conflicts += path + " copy conflict, ";
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kMultiFileUploadTaskCaption);  // what was copied so far goes
  }
  return conflicts;
}

bool MultiFileUploadTask::Upload(const fs::path& archive, std::string& info) {
  try {
    const std::string bytes = ReadWhole(archive);
    NamedTexts texts = FormFields(fields_);
    NamedTexts described = FormFields(description_);
    texts.insert(texts.end(), described.begin(), described.end());
    std::vector<CurlService::FormPart> parts{{"roomres", bytes, std::string("temp.zip")}, {"_charset_", "utf-8", {}}};
    for (const auto& [name, text] : texts) parts.push_back({name, text, {}});
    return CurlService().PostForm(info, url_, parts, CurlLimits());
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kMultiFileUploadTaskCaption);
    return false;
  }
}

MultiFileUploadTask::NamedTexts MultiFileUploadTask::FormFields(const std::string& json) {
  NamedTexts texts;
  for (const auto& [name, value] : ParseJson(json)) {
    texts.emplace_back(name, bx::JsonWriter::Text(value, bx::JsonEscapes::kEachUtf16Unit));
  }
  return texts;
}

CurlService::TransferLimits MultiFileUploadTask::CurlLimits() {
  CurlService::TransferLimits limits;
  if (options_.empty()) return limits;
  try {
    for (const auto& [name, value] : ParseJson(options_)) {
      if (name == "connecttimeout") limits.connect_seconds = Seconds(name, value);
      if (name == "timeout") limits.total_seconds = Seconds(name, value);
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kMultiFileUploadTaskCaption);  // the transfer goes on with the limits read so far
  }
  return limits;
}

void MultiFileUploadTask::Cleanup() {
  if (work_folder_.empty()) return;
  try {
    platform::RemoveTree(work_folder_);
    work_folder_hold_.reset();
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kMultiFileUploadTaskCaption);
  }
}
