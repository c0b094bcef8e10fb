// Places, downloads, comparison and writing of the update lists.
#include "services/update_lists.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "platform/executable_name.h"
#include "platform/file_replace.h"
#include "services/app_data_path.h"
#include "services/curl_service.h"
#include "services/json_writer.h"

using boost::property_tree::ptree;

std::filesystem::path UpdateListPath(const CefString& folder) {
  std::string path = folder.empty() ? AppDataPath().ToString() : folder.ToString();
  // A '/' is added only when the path lacks one at its end: "/opt/app" gives
  // "/opt/app/update.list", and "/opt/app/" gives the same.
  if (path.empty() || path.back() != '/') path += '/';
  path += "update.list";
  return std::filesystem::path(std::move(path));
}

bool DownloadToFile(const std::filesystem::path& path, const std::string& url) {
  const std::string& text = path.native();
  const size_t separator = text.rfind('/');
  // A path with no '/', such as "update.list", is refused before any transfer.
  if (separator == std::string::npos) return false;
  try {
    // The path is split after its last '/': "/a/b/c.zip" gives folder "/a/b/" and file name
    // "c.zip".
    return CurlService().Download(text.substr(0, separator + 1), text.substr(separator + 1), url);
  } catch (const std::exception& error) {
    std::cerr << "download " << url << " failed: " << error.what() << std::endl;
    return false;
  }
}

std::string UpdaterName() { return platform::ExecutableName("update"); }

std::string UpdaterEntry() { return "brelt/" + UpdaterName(); }

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsUpdaterEntry(const std::string& key) {
  const std::string entry = UpdaterEntry();
  // The sizes are compared first because std::equal with three iterators reads as many bytes of
  // entry as key holds; only A to Z are folded to lowercase.
  return key.size() == entry.size() && std::equal(key.begin(), key.end(), entry.begin(), [](char a, char b) {
           return AsciiLower(a) == AsciiLower(b);
         });
}

std::filesystem::path AppendUpdaterName(const std::filesystem::path& folder) { return folder / UpdaterName(); }

ptree ChangedFiles(const ptree& server_files, const ptree& local_files) {
  ptree changed;
  for (const auto& member : server_files) {
    const auto local = local_files.find(member.first);
    // Only the value strings are compared. Keys that only the local list holds add nothing, and a
    // server member is copied whole with its key.
    if (local == local_files.not_found() || local->second.data() != member.second.data()) {
      changed.push_back(member);
    }
  }
  return changed;
}

std::string ReplaceListFile(const std::filesystem::path& file, const ptree& list) {
  // The text is built before the file is touched, so a tree the writer refuses leaves the old list
  // as it was.
  std::string text = bx::JsonWriter::Text(list);
  platform::ReplaceFileWithBytes(text, file);
  return text;
}
