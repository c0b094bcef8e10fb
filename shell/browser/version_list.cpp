// Generation of version.list. Digests are over each file's raw bytes, and a
// file that cannot be read fails the run: a list with a missing digest would
// make every installation fetch or skip that file wrongly. Only regular files
// are listed: a FIFO would block the run and a link could lead anywhere, so
// such entries are reported and left out, never opened.
#include "shell/browser/version_list.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/console.h"
#include "services/default_server.h"
#include "services/file_digests.h"
#include "services/json_writer.h"
#include "engine/common/command_line.h"
#include "shell/browser/console_texts.h"

namespace fs = std::filesystem;
using boost::property_tree::ptree;

namespace {

constexpr char kUserChannel[] = "user";
constexpr char kDevChannel[] = "dev";
constexpr char kUserChannelPath[] = "/sites/default/files/tarvick/latest";
constexpr char kDevChannelPath[] = "/sites/default/files/tarvick/devlatest";

std::string SwitchOr(const CefCommandLine& command_line, const char* name, const std::string& fallback) {
  return command_line.HasSwitch(name) ? command_line.GetSwitchValue(name).ToString() : fallback;
}

// The folder's entries by name: the same folder gives the same list everywhere.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return entries;
}

struct ReleaseFile {
  std::string key;
  fs::path path;
};

// A link is listed by what it points to only when that is a regular file
// inside the release folder `root` (canonical). A link that leads nowhere
// cannot be read: it throws and fails the run like an unreadable file.
bool LeadsToRegularFileInside(const fs::path& link, const fs::path& root) {
  const fs::path target = fs::canonical(link);
  const fs::path relative = target.lexically_relative(root);
  return fs::is_regular_file(target) && !relative.empty() && *relative.begin() != "..";
}

// The files below `folder` in name order, keyed by their path relative to the
// release folder with `prefix` in front; what is not listed is reported.
void CollectReleaseFiles(const fs::path& folder, const fs::path& root, const std::string& prefix,
                         std::vector<ReleaseFile>& files) {
  for (const fs::path& entry : SortedEntries(folder)) {
    const std::string name = entry.filename().string();
    const std::string key = prefix.empty() ? name : prefix + "/" + name;
    const fs::file_status status = fs::symlink_status(entry);
    if (fs::is_directory(status)) {
      CollectReleaseFiles(entry, root, key, files);
    } else if (fs::is_regular_file(status) || (fs::is_symlink(status) && LeadsToRegularFileInside(entry, root))) {
      files.push_back({key, entry});
    } else {
      platform::PrintLine(entry.string() + " is not a regular file inside the folder, left out!");
    }
  }
}

}  // namespace

bool RunGenVersionInfo() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (!command_line || !command_line->HasSwitch("dir")) return false;
  const std::string channel = SwitchOr(*command_line, "version", kUserChannel);
  const std::string server = SwitchOr(*command_line, "tarvserver", brelt::kDefaultServer);
  fs::path output;
  if (command_line->HasSwitch("out"))
    output = command_line->GetSwitchValue("out").ToString();
  else
    DefaultVersionListPath(output);

  const bool generated =
      GenerateVersionList(command_line->GetSwitchValue("dir").ToString(), output, DownloadAddress(server, channel));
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
    ptree list;
    list.add_child("file", files);
    list.put("downloadurl", download_address);
    return bx::JsonWriter::WriteFile(output, list);
  } catch (const std::exception&) {
    return false;  // the caller reports the failed run
  }
}

void CollectFileDigests(const fs::path& folder, ptree& tree, const std::string& prefix) {
  if (!fs::is_directory(folder)) return;
  std::vector<ReleaseFile> files;
  CollectReleaseFiles(folder, fs::canonical(folder), prefix, files);
  std::vector<std::string> paths;
  for (const ReleaseFile& file : files) paths.push_back(file.path.string());
  const std::vector<std::string> digests = Md5HexOfFiles(paths);
  // One member per file whatever its key holds: a key is never a tree path.
  for (size_t i = 0; i < files.size(); ++i) tree.push_back({files[i].key, ptree(digests[i])});
}

void DefaultVersionListPath(fs::path& path) { path = "version.list"; }
