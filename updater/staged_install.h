// Installing the files of an update so that an interruption at any moment
// leaves each of them either old or new: every file is copied beside its
// target under a side name (digested on the way, read once), all copies reach
// the disk together, and only then do they take their targets' names.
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

#include "updater/target_folder.h"

namespace updater {

struct StageRequest {
  std::filesystem::path source;       // the downloaded file
  std::filesystem::path destination;  // where it is installed
  std::string digest;                 // the MD5 hex digest it must have
};

enum class StageResult { kStaged, kMissing, kDigestDiffers };

class StagedInstall {
 public:
  StagedInstall();
  // Removes every side copy that was not installed.
  ~StagedInstall();
  StagedInstall(const StagedInstall&) = delete;
  StagedInstall& operator=(const StagedInstall&) = delete;

  // Copies each present source beside its destination, creating missing
  // folders, on a pool of threads; the results stand in request order. A
  // missing source or a copy whose digest differs leaves no side copy. The
  // side copy of an existing destination gets its mode, a new one the
  // source's. Throws std::filesystem::filesystem_error (the first in request
  // order) when the file system fails or a source or destination is not a
  // regular file; nothing is installed then.
  std::vector<StageResult> Stage(const std::vector<StageRequest>& requests);

  // Flushes the side copies to disk, renames them over their destinations in
  // request order and flushes their folders. Throws
  // std::filesystem::filesystem_error; the files renamed so far stay.
  void Install();

 private:
  struct SideCopy {
    TargetFolder* folder = nullptr;
    std::string sideName;
    std::string targetName;
    bool installed = false;
  };

  StageResult StageOne(size_t index, const StageRequest& request, std::vector<char>& buffer);
  TargetFolder& FolderOf(const std::filesystem::path& folder);
  void RemoveSideCopy(const SideCopy& copy);

  mode_t umask_;
  std::vector<std::optional<SideCopy>> copies_;  // by request index

  // Each folder is opened (and rid of an earlier run's side files) once, even
  // when several paths name it.
  std::mutex foldersMutex_;
  std::map<std::filesystem::path, TargetFolder*> foldersByPath_;
  std::map<std::pair<dev_t, ino_t>, std::unique_ptr<TargetFolder>> folders_;
};

}  // namespace updater
