// Fetching the files of update.list, installing the new updater and
// rewriting the lists.
#include "shell/browser/update_download.h"

#include <boost/property_tree/json_parser/error.hpp>
#include <boost/property_tree/ptree.hpp>
#include <iterator>

#include "platform/file_replace.h"
#include "platform/remove_tree.h"
#include "services/contained_name.h"
#include "services/curl_service.h"
#include "services/json_writer.h"
#include "services/md5.h"
#include "services/path_encoding.h"
#include "services/read_json.h"
#include "services/update_lists.h"
#include "shell/common/address_path.h"

namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;
using FailureMap = boost::unordered_map<std::string, std::string>;

ptree ReadList(const fs::path& file) { return bx::ReadJson().Read(file, "root"); }

// Whether a folder on the way from `folder` to its member `key` is a link,
// which would take the member somewhere else.
bool PassesThroughALink(const fs::path& folder, const std::string& key) {
  const fs::path relative(key);
  fs::path step = folder;
  for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
    step /= *part;
    std::error_code missing;  // a folder not there yet is made by the download
    if (fs::is_symlink(fs::symlink_status(step, missing))) return true;
  }
  return false;
}

// A release may turn a file into a folder or a folder into a file, and a
// failed run for the release before leaves what it fetched in the download
// folder: such a file where `key` needs a folder, or a folder at `key`
// itself, would fail every later run. Below the download folder all is ours,
// so it goes. Links on the way are refused before; a link at `key` is
// replaced by the download. What cannot be removed fails the download.
void ClearTheWay(const fs::path& download_folder, const std::string& key) {
  const fs::path relative(key);
  fs::path step = download_folder;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (part->empty() || *part == ".") continue;
    step /= *part;
    std::error_code error;  // nothing there is nothing in the way; a failed removal fails the download
    const fs::file_status status = fs::symlink_status(step, error);
    if (std::next(part) == relative.end()) {
      if (fs::is_directory(status)) platform::RemoveTree(step, error);
    } else if (fs::exists(status) && !fs::is_directory(status)) {
      fs::remove(step, error);
    }
  }
}

// Fetches one listed file into the download folder; true when it arrived
// whole and with the listed digest. A name that would lead out of the
// download folder (or out of the installation) is never fetched.
bool FetchFile(const std::string& key, const std::string& digest, const std::string& download_url,
               const fs::path& download_folder) {
  if (bx::LeavesItsFolder(key) || PassesThroughALink(download_folder, key)) return false;
  ClearTheWay(download_folder, key);
  const fs::path target = download_folder / key;
  if (!DownloadToFile(target, download_url + "/" + AddressPath(key) + "?" + digest)) return false;
  bool listed = false;
  try {
    listed = Md5HexOfFile(target.string()) == digest;
  } catch (const std::runtime_error&) {
    listed = false;  // an unreadable download is a failed one; the failure list names it
  }
  if (listed) return true;
  std::error_code ignored;  // a file that is not the listed one must not be installed; its failure is reported
  fs::remove(target, ignored);
  return false;
}

// Killed runs leave their partial downloads in the download folder and the
// folders below it, where nothing else removes them. Links below the folder
// are not followed: nothing of this run is written through them.
void RemoveLeftPartialFiles(const fs::path& download_folder) {
  CurlService::RemoveLeftPartialFiles(download_folder);
  // A folder that cannot be listed keeps what it holds; the downloads report its faults.
  std::error_code error;
  const auto options = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator below(download_folder, options, error), end; !error && below != end;
       below.increment(error)) {
    std::error_code gone;  // an entry gone meanwhile is no folder to clear
    if (fs::is_directory(below->symlink_status(gone))) CurlService::RemoveLeftPartialFiles(below->path());
  }
}

// A replaced updater keeps its mode; one installed where there was none must
// still be able to run.
void InstallUpdater(const fs::path& downloaded, const fs::path& installed) {
  if (!fs::exists(installed)) {
    fs::permissions(downloaded, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
  }
  platform::ReplaceFileWithCopy(downloaded, installed);
}

// Records the updater's new digest in the local version list; its other
// members stay, and "file" becomes the last member.
void RecordUpdater(const fs::path& version_list, const std::string& key, const std::string& digest) {
  ptree list = fs::exists(version_list) ? ReadList(version_list) : ptree();
  const auto found = list.find("file");
  ptree files = found == list.not_found() ? ptree() : found->second;
  files.erase(key);
  files.push_back({key, ptree(digest)});
  list.erase("file");
  list.push_back({"file", files});
  ReplaceListFile(version_list, list);
}

}  // namespace

fs::path DownloadFolder(const fs::path& update_list) { return update_list.parent_path() / DownloadFolderName(); }

UpdateDownloadResult DownloadUpdate(const UpdateDownload& paths) {
  if (!fs::exists(paths.update_list)) return {true, "update.list not exist, don't need update!", false};
  ptree list = ReadList(paths.update_list);
  if (list.empty()) return {true, "update.list is null, don't need update!", false};
  const auto files = list.find("file");
  const auto download_url = list.find("downloadurl");
  if (files == list.not_found() || download_url == list.not_found()) {
    return {false, "Format of the update.list is error!", false};
  }

  const fs::path download_folder = DownloadFolder(paths.update_list);
  RemoveLeftPartialFiles(download_folder);
  ptree remaining = files->second;
  FailureMap failures;
  for (const auto& [key, value] : files->second) {
    const std::string digest = value.data();
    if (!FetchFile(key, digest, download_url->second.data(), download_folder)) {
      failures[key] = digest;
      continue;
    }
    if (!IsUpdaterEntry(key)) continue;
    InstallUpdater(download_folder / key, AppendUpdaterName(paths.programFolder));
    RecordUpdater(paths.programFolder / VersionListName(), key, digest);
    remaining.erase(key);
  }
  if (!failures.empty()) return {false, "failList:" + FailListText(failures), false};

  list.erase("file");
  list.push_back({"file", remaining});
  ReplaceListFile(paths.update_list, list);
  return {false, "", true};
}

std::string FailListText(const FailureMap& failures) {
  ptree dotted;
  ptree whole;
  for (const auto& [key, digest] : failures) {
    dotted.put(ptree::path_type(key, '.'), digest);
    whole.push_back({key, ptree(digest)});
  }
  std::string text;
  try {
    text = bx::JsonWriter::Text(dotted);
  } catch (const boost::property_tree::json_parser::json_parser_error&) {
    // Keys such as "" or "a" beside "a.b" give a tree that JSON cannot hold;
    // then each key stands whole, so that the page still hears every failure.
    text = bx::JsonWriter::Text(whole);
  }
  text = ReplaceAll(text, "\\\"", "\"");
  text = ReplaceAll(text, "\"[", "[");
  text = ReplaceAll(text, "]\"", "]");
  return ReplaceAll(text, "\\n", "");
}

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return text;
  std::string result;
  size_t from = 0;
  for (size_t found; (found = text.find(pattern, from)) != std::string::npos; from = found + pattern.size()) {
    result.append(text, from, found - from).append(replacement);
  }
  return result.append(text, from, std::string::npos);
}
