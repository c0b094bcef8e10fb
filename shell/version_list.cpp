// Generation of version.list. Digests are over each file's raw bytes, and a
// file that cannot be read fails the run: a list with a missing digest would
// make every installation fetch or skip that file wrongly.
#include "shell/version_list.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/console.h"
#include "services/default_server.h"
#include "services/json_writer.h"
#include "services/md5.h"
#include "shell/app_context.h"
#include "shell/console_texts.h"

namespace fs = std::filesystem;
using boost::property_tree::ptree;

namespace {

constexpr char kUserChannel[] = "user";
constexpr char kDevChannel[] = "dev";
constexpr char kUserChannelPath[] = "/sites/default/files/tarvick/latest";
constexpr char kDevChannelPath[] = "/sites/default/files/tarvick/devlatest";
// Keys are file paths: '|' keeps their dots and slashes from nesting the tree.
constexpr char kKeySeparator = '|';

std::string SwitchOr(const char* name, const std::string& fallback) {
  return g_commandLine->HasSwitch(name) ? g_commandLine->GetSwitchValue(name).ToString() : fallback;
}

// The folder's entries by name: the same folder gives the same list everywhere.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return entries;
}

}  // namespace

bool RunGenVersionInfo() {
  if (!g_commandLine || !g_commandLine->HasSwitch("dir")) return false;
  const std::string channel = SwitchOr("version", kUserChannel);
  const std::string server = SwitchOr("tarvserver", brelt::kDefaultServer);
  fs::path output;
  if (g_commandLine->HasSwitch("out"))
    output = g_commandLine->GetSwitchValue("out").ToString();
  else
    DefaultVersionListPath(output);

  const bool generated =
      GenerateVersionList(g_commandLine->GetSwitchValue("dir").ToString(), output, DownloadAddress(server, channel));
  platform::PrintLine(generated ? "Generate version.list success!" : "Generate version.list failed!");
  WaitForAnyKey();
  return false;
}

std::string DownloadAddress(const std::string& server, const std::string& channel) {
  if (channel == kUserChannel) return server + kUserChannelPath;
  if (channel == kDevChannel) return server + kDevChannelPath;
  return server;
}

bool GenerateVersionList(const fs::path& folder, const fs::path& output, const std::string& download_address) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    platform::PrintLine(folder.string() + " not exist or not directory!");
    return false;
  }
  ptree files;
  try {
    CollectFileDigests(folder, files, "");
  } catch (const std::exception&) {
    return false;  // reported by the caller as a failed run
  }
  ptree list;
  list.add_child("file", files);
  list.put("downloadurl", download_address);
  return bx::JsonWriter::WriteFile(output, list);
}

void CollectFileDigests(const fs::path& folder, ptree& tree, const std::string& prefix) {
  if (!fs::is_directory(folder)) return;
  for (const fs::path& entry : SortedEntries(folder)) {
    const std::string name = entry.filename().string();
    const std::string key = prefix.empty() ? name : prefix + "/" + name;
    if (fs::is_directory(entry))
      CollectFileDigests(entry, tree, key);
    else
      tree.put(ptree::path_type(key, kKeySeparator), FileMd5Hex(entry));
  }
}

std::string FileMd5Hex(const fs::path& file) { return Md5HexOfFile(file.string()); }

void DefaultVersionListPath(fs::path& path) { path = "version.list"; }
