// Packs folders into zip archives and unpacks them, by running the 7-Zip
// console archiver from the program folder and waiting for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "services/message_utils.h"

namespace bx {

class SubProcess;

class ZipUtils : public virtual MessageUtils {
 public:
  // Packs everything below `source_dir` into `zip_path` (empty: "temp.zip" in
  // `source_dir`); an existing archive is updated. True when 7-Zip ran and
  // ended with exit code 0.
  bool Compress(const std::filesystem::path& zip_path, const std::filesystem::path& source_dir);

  // Unpacks `zip_path` into `output_dir` (empty: the archive's folder),
  // overwriting existing files. An archive with an entry that would land
  // outside the output folder is refused as a whole: nothing is unpacked.
  bool Extract(const std::filesystem::path& output_dir, const std::filesystem::path& zip_path);

  // The archiver in the program folder, or its bare name when it is not there.
  std::filesystem::path SevenZipPath();

 private:
  bool RunArchiver(SubProcess& archiver, const std::string& what);
  // `passed` names the archive for the archiver, `archive` for what is said about it.
  bool EntriesStayInside(const std::filesystem::path& program, const std::filesystem::path& archive,
                         const std::filesystem::path& passed);
};

}  // namespace bx
