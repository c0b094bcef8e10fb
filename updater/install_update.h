// Installing the files of an update list: each listed file is checked against
// its digest, copied from the download folder over the installation and
// recorded among the installed files; when every file was installed, the list
// and the download folder go.
#pragma once

#include <filesystem>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace updater {

struct InstallPaths {
  std::filesystem::path listFile;        // the update list
  std::filesystem::path downloadFolder;  // where the listed files were downloaded
  std::filesystem::path installRoot;     // where they are installed
};

struct InstallResult {
  bool complete = true;
  std::string failure;  // what failed, shown after "update failed:"
};

// A missing list installs nothing and is complete; a list without members
// (or one that cannot be parsed, after the reader's box) is removed with the
// download folder. A list without "file" fails. Otherwise each member of
// "file" is installed in list order and moved to the end of `installed`; a
// file that is missing, whose name is refused (absolute or with a ".." step)
// or whose MD5 digest differs from the list's fails the run without stopping
// the others, and keeps the list and the download folder for a later attempt. Throws
// std::filesystem::filesystem_error when the file system fails.
InstallResult InstallUpdate(const InstallPaths& paths, boost::property_tree::ptree& installed);

}  // namespace updater
