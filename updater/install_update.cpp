// The copy step of the updater: reads the update list, installs its files and
// records them.
#include "updater/install_update.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "platform/console.h"
#include "platform/file_replace.h"
#include "platform/remove_tree.h"
#include "services/contained_name.h"
#include "services/json_writer.h"
#include "services/read_json.h"
#include "updater/program_names.h"
#include "updater/removal_reach.h"
#include "updater/staged_install.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

// The folder as a name that the tree removal takes: a last "." or ".." step
// (a hand-made command line) names a folder only through the steps before it.
fs::path RemovableName(const fs::path& folder) {
  const fs::path last = folder.filename();
  return last == "." || last == ".." ? fs::weakly_canonical(folder) : folder;
}

void RemoveUpdateFiles(const InstallPaths& paths) {
  fs::remove(paths.list_file);
  platform::RemoveTree(RemovableName(paths.download_folder));
}

// Replaces the local version list by {"file": installed}; other members of the
// old list are not carried over. Returns false, after saying so, when the list
// cannot be written (a tree JSON cannot hold, a full disk): the old list then
// stays whole.
bool RecordInstalledFiles(const fs::path& version_list, const ptree& installed) {
  ptree list;
  list.push_back({"file", installed});
  try {
    platform::ReplaceFileWithBytes(bx::JsonWriter::Text(list), version_list);
    return true;
  } catch (const std::exception&) {
    platform::PrintLine("write " + version_list.string() + " failed!");
    return false;
  }
}

// A name as the steps of its path, whatever way the list spells it.
std::string NormalName(const std::string& name) {
  std::string normal = fs::path(name).lexically_normal().generic_string();
  if (!normal.empty() && normal.back() == '/') normal.pop_back();
  return normal;
}

// The folders on the way to a normal name, outermost first ("a/b/c": "a", "a/b").
std::vector<std::string> FoldersOnTheWay(const std::string& normal) {
  std::vector<std::string> folders;
  for (size_t slash = normal.find('/'); slash != std::string::npos; slash = normal.find('/', slash + 1)) {
    folders.push_back(normal.substr(0, slash));
  }
  return folders;
}

// Drops the records that the shape of `names` rules out: of a folder on
// their way (it no longer is a file) and of what lay below one of them (a
// file took that folder's place). A record of one of `names` stays.
void DropRecordsOfTheOldShape(ptree& installed, const std::vector<std::string>& names) {
  std::set<std::string> files;
  std::set<std::string> folders;
  for (const std::string& name : names) {
    const std::string normal = NormalName(name);
    files.insert(normal);
    for (std::string& folder : FoldersOnTheWay(normal)) folders.insert(std::move(folder));
  }
  const auto ruled_out = [&](const std::string& record) {
    const std::string normal = NormalName(record);
    if (files.count(normal)) return false;
    if (folders.count(normal)) return true;
    const std::vector<std::string> above = FoldersOnTheWay(normal);
    return std::any_of(above.begin(), above.end(), [&](const std::string& folder) { return files.count(folder) > 0; });
  };
  for (auto record = installed.begin(); record != installed.end();) {
    record = ruled_out(record->first) ? installed.erase(record) : std::next(record);
  }
}

// Installs every member of the list's "file" that can be installed, and moves
// each installed one to the end of `installed`. Returns the failure lines in
// list order.
std::string InstallMembers(const InstallPaths& paths, const ptree& members, ptree& installed) {
  std::vector<StageRequest> requests;
  for (const auto& [name, digest] : members) {
    // A member name is joined to the download folder and to the installation root.
    if (bx::LeavesItsFolder(name)) continue;
    requests.push_back({paths.download_folder / name, paths.install_root / name, digest.data()});
  }
  // No change of shape may take away what this very update works with.
  const fs::path program_folder = paths.version_list.parent_path();
  StagedInstall staged(paths.install_root, {program_folder, program_folder / UpdaterProgramName(),
                                            paths.version_list, paths.list_file, paths.download_folder});
  const std::vector<StageResult> results = staged.Stage(requests);
  staged.Install();

  std::string failures;
  std::vector<std::string> installed_names;
  auto result = results.begin();
  for (const auto& [name, digest] : members) {
    if (bx::LeavesItsFolder(name)) {
      failures += "The update file name " + name + " is refused!\n";
      continue;
    }
    const std::string source = (paths.download_folder / name).string();
    switch (*result++) {
      case StageResult::kMissing:
        failures += "The update file " + source + " not exist!\n";
        break;
      case StageResult::kDigestDiffers:
        // A download that is not the file the list describes is never installed.
        failures += "The update file " + source + " md5 check failed!\n";
        break;
      case StageResult::kStaged:
        // A name is one member even when it holds dots: erase and push_back take it whole.
        installed.erase(name);
        installed.push_back({name, digest});
        installed_names.push_back(name);
        platform::PrintLine("copy " + source + " success!");
        break;
    }
  }
  DropRecordsOfTheOldShape(installed, installed_names);
  return failures;
}

}  // namespace

InstallResult InstallUpdate(const InstallPaths& paths, ptree installed) {
  if (!fs::exists(paths.list_file)) {
    RecordInstalledFiles(paths.version_list, installed);
    return {};
  }
  // The download folder goes after the install: a folder that holds the
  // installation (a hand-made command line) would take it along.
  if (RemovalWouldTake(paths.download_folder, paths.version_list.parent_path())) {
    return {false, "The update dir " + paths.download_folder.string() + " holds the installation!"};
  }
  const ptree list = bx::ReadJson().Read(paths.list_file, "root");
  const auto files = list.find("file");
  if (!list.empty() && files == list.not_found()) return {false, "The format of update.list is error!"};
  if (!list.empty()) {
    const std::string failures = InstallMembers(paths, files->second, installed);
    if (!failures.empty()) return {false, failures};
  }
  // The update files go only once the record of what they installed is safe.
  if (RecordInstalledFiles(paths.version_list, installed)) RemoveUpdateFiles(paths);
  return {};
}

}  // namespace updater
