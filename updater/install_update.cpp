// The copy step of the updater: reads the update list and installs its files.
#include "updater/install_update.h"

#include "platform/console.h"
#include "platform/file_replace.h"
#include "services/contained_name.h"
#include "services/md5.h"
#include "services/path_encoding.h"
#include "services/read_json.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

void RemoveUpdateFiles(const InstallPaths& paths) {
  fs::remove(paths.listFile);
  fs::remove_all(paths.downloadFolder);
}

// Installs one list member; returns the failure line, or empty on success.
std::string InstallMember(const InstallPaths& paths, const std::string& name, const ptree& digest,
                          ptree& installed) {
  // A member name is joined to the download folder and to the installation root.
  if (bx::LeavesItsFolder(name)) return "The update file name " + name + " is refused!\n";
  const fs::path source = paths.downloadFolder / name;
  if (!fs::exists(source)) return "The update file " + source.string() + " not exist!\n";
  // A download that is not the file the list describes is never installed.
  if (Md5HexOfFile(source.string()) != digest.data()) {
    return "The update file " + source.string() + " md5 check failed!\n";
  }

  const fs::path destination = paths.installRoot / name;
  fs::create_directories(destination.parent_path());
  platform::ReplaceFileWithCopy(source, destination);
  // A name is one member even when it holds dots: erase and push_back take it whole.
  installed.erase(name);
  installed.push_back({name, digest});
  platform::PrintLine("copy " + source.string() + " success!");
  return {};
}

}  // namespace

InstallResult InstallUpdate(const InstallPaths& paths, ptree& installed) {
  InstallResult result;
  if (!fs::exists(paths.listFile)) return result;

  const ptree list = bx::ReadJson().Read(bx::ToWide(paths.listFile.string()), "root");
  if (list.empty()) {
    RemoveUpdateFiles(paths);
    return result;
  }
  const auto files = list.find("file");
  if (files == list.not_found()) return {false, "The format of update.list is error!"};

  for (const auto& [name, digest] : files->second) {
    const std::string failure = InstallMember(paths, name, digest, installed);
    if (!failure.empty()) {
      result.complete = false;
      result.failure += failure;
    }
  }
  if (result.complete) RemoveUpdateFiles(paths);
  return result;
}

}  // namespace updater
