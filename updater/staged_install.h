// Installing the files of an update so that an interruption at any moment
// leaves each of them either old or new: every file is put beside its target
// under a side name (digested on the way, read once), all of them reach the
// disk together, and only then do they take their targets' names. A
// downloaded file on the installation's file system is linked beside its
// target rather than copied: the update list and the download folder are
// deleted once the update is installed, so the data is written once and never
// freed twice.
//
// A release may change the shape of the tree. A new folder whose name is
// taken by a file (or by a link that leads to no folder) is built beside it
// under a side name and then exchanged with it in one step; a new file whose
// name is taken by a folder is exchanged with that folder the same way. What
// was exchanged away then goes, and a later run removes it by its side name
// when a kill came first.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/open_file_limit.h"
#include "platform/target_folder.h"

namespace updater {

struct StageRequest {
  std::filesystem::path source;       // the downloaded file
  std::filesystem::path destination;  // where it is installed
  std::string digest;                 // the MD5 hex digest it must have
};

enum class StageResult { kStaged, kMissing, kDigestDiffers };

class StagedInstall {
 public:
  // The destinations lie below `root`; only there may what stands in the
  // way of a new file or folder be replaced, and never when that would take
  // one of `kept` with it: staging throws then.
  StagedInstall(std::filesystem::path root, std::vector<std::filesystem::path> kept);
  // Removes every side copy that was not installed.
  ~StagedInstall();
  StagedInstall(const StagedInstall&) = delete;
  StagedInstall& operator=(const StagedInstall&) = delete;

  // Puts each present source beside its destination, creating missing
  // folders (in a new folder built beside a file that stands where a folder
  // is to be), on a pool of threads; the results stand in request order. A
  // missing source or one whose digest differs leaves no side copy. The side
  // copy of an existing destination gets its mode, a new one the source's.
  // When any source is missing or differs, every side copy is a copy of its
  // own, since the download folder then stays. Throws std::filesystem::filesystem_error (the first in request
  // order) when the file system fails or a source or destination is not a
  // regular file; nothing is installed then.
  std::vector<StageResult> Stage(const std::vector<StageRequest>& requests);

  // Flushes the side copies to disk, renames them over their destinations
  // (many at once; of two for one destination the later wins; a folder at a
  // destination is exchanged and removed), exchanges the new folders with
  // what stands in their way and flushes their folders. Throws
  // std::filesystem::filesystem_error; the files renamed so far stay.
  void Install();

 private:
  // A folder built under a side name beside what stands at its name.
  struct NewFolder {
    platform::TargetFolder* parent = nullptr;
    std::string side_name;
    std::string target_name;
    bool installed = false;
  };
  struct SideCopy {
    platform::TargetFolder* folder = nullptr;
    std::string side_name;
    std::string target_name;
    bool linked = false;  // the downloaded file itself under a second name
    bool installed = false;
    bool replaces_folder = false;  // a folder stands at the target
    NewFolder* within = nullptr;   // the new folder that it is staged in
  };

  // Where the request's destination is staged: below the new folder that is
  // to take the place of a file on its way (set in `within`), or the
  // destination itself.
  std::filesystem::path StagedDestination(const std::filesystem::path& destination, NewFolder*& within);
  // Clears what killed runs left in the folders above the destinations'
  // own, where a run leaves what a new folder took the place of.
  void ClearFoldersAbove(const std::vector<StageRequest>& requests);
  // Exchanges each new folder that received a file with what stands in its way.
  void InstallNewFolders(const std::vector<SideCopy*>& renamed);
  // Throws when replacing `entry` would take one of `kept_` with it.
  void RefuseToTakeWhatIsKept(const std::filesystem::path& entry) const;

  StageResult StageOne(size_t index, const StageRequest& request, bool may_link);
  platform::TargetFolder& FolderOf(const std::filesystem::path& folder);
  void RemoveSideCopy(const SideCopy& copy);

  // Every folder stays open until the files are installed; an update may
  // touch more folders than the usual limit of open files. Declared first,
  // so the limit is restored only after the folders are closed.
  platform::RaisedOpenFileLimit open_file_limit_;
  const std::filesystem::path root_;
  const std::vector<std::filesystem::path> kept_;
  mode_t umask_;
  std::vector<std::optional<SideCopy>> copies_;  // by request index
  std::map<std::filesystem::path, NewFolder> new_folders_;  // by the path they take

  // Each folder is opened (and rid of an earlier run's side files) once, even
  // when several paths name it.
  std::mutex folders_mutex_;
  std::map<std::filesystem::path, platform::TargetFolder*> folders_by_path_;
  std::map<std::pair<dev_t, ino_t>, std::unique_ptr<platform::TargetFolder>> folders_;
  // The side copies are not locked one by one: each folder is held instead,
  // so that no other process's clearing takes them for a killed run's.
  std::vector<platform::UniqueFd> holds_;
};

}  // namespace updater
