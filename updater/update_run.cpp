// The updater's run, its console texts and its orderly end.
#include "updater/update_run.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include <boost/property_tree/ptree.hpp>

#include "platform/child_process.h"
#include "platform/console.h"
#include "platform/held_lock_file.h"
#include "platform/loadable_module.h"
#include "platform/standard_streams.h"
#include "services/app_paths.h"
#include "services/path_encoding.h"
#include "services/read_json.h"
#include "updater/install_update.h"
#include "updater/program_names.h"
#include "updater/stop_running_processes.h"
#include "updater/update_options.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

// The member "file" of the local version list; empty when there is none.
ptree ReadInstalledFiles(const fs::path& version_list) {
  if (!fs::exists(version_list)) return {};
  const ptree list = bx::ReadJson().Read(version_list, "root");
  const auto files = list.find("file");
  return files == list.not_found() ? ptree() : files->second;
}

// Started without arguments, in a session of its own, in our working folder;
// the updater neither waits for it nor keeps anything of it.
void StartProduct(const fs::path& install_root) {
  try {
    platform::StartDetached({(install_root / ProductProgramName()).string()}, "");
  } catch (const std::system_error&) {
    platform::PrintLine("tarvick3d.exe start failed!");
  }
}

// Everything up to the key prompt. Returns true when the update was installed;
// otherwise `failure` says why.
bool InstallFromCommandLine(int argc, const char* const argv[], std::string& failure) {
  AppPaths::SetRoot(platform::StartedProgramPath(argc > 0 ? argv[0] : ""));
  const fs::path program_folder = AppPaths::GetInstance()->programFolder;
  const fs::path install_root = program_folder.parent_path();
  const fs::path version_list = program_folder / kVersionListName;

  const UpdateOptions options = ParseUpdateOptions(argc, argv);
  if (!options.list_file || !options.download_folder) {
    failure = "not special update.list file or dir path!";
    return false;
  }
  // One update of an installation at a time (two brelts may each start one):
  // a second waits here for the whole run of the first, brelts waited for and
  // product started included, and then runs on what the first left. The lock
  // file is not the updater itself, which an update may replace.
  const platform::HeldLockFile one_update_at_a_time(program_folder / kUpdateLockName);
  if (!StopRunningProcesses()) platform::PrintLine("stop tarvick3D.exe failed or quit brelt failed!");
  // Read only now: a brelt waited for above may have installed a new updater
  // and recorded it in the list meanwhile, and the list is written back whole.
  ptree installed = ReadInstalledFiles(version_list);

  const InstallResult result =
      InstallUpdate({*options.list_file, *options.download_folder, install_root, version_list}, std::move(installed));
  if (!result.complete) {
    failure = result.failure;
    return false;
  }
  StartProduct(install_root);
  return true;
}

}  // namespace

int RunUpdate(int argc, const char* const argv[]) {
  // Output that nobody reads any more must not end the run half way, after
  // the files are installed but before they are recorded.
  platform::KeepRunningWhenOutputReaderHasGone();
  std::string failure;
  bool installed = false;
  try {
    installed = InstallFromCommandLine(argc, argv, failure);
  } catch (const std::exception& error) {
    // A command line that cannot be parsed or a failing file system ends the
    // run in order: the error is the failure shown to the user.
    failure = error.what();
  }
  if (!installed) platform::PrintLine("update failed:" + failure);
  std::cout << "please enter any key to quit..." << std::flush;
  platform::WaitForKey();
  return 0;
}

}  // namespace updater
