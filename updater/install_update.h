// Installing the files of an update list: each listed file is checked against
// its digest, copied from the download folder over the installation and
// recorded in the local version list; when every file was installed and
// recorded, the list and the download folder go.
#pragma once

#include <filesystem>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace updater {

struct InstallPaths {
  std::filesystem::path list_file;        // the update list
  std::filesystem::path download_folder;  // where the listed files were downloaded
  std::filesystem::path install_root;     // where they are installed
  std::filesystem::path version_list;     // the record of the installed files
};

struct InstallResult {
  bool complete = true;
  std::string failure;  // what failed, shown after "update failed:"
};

// Paths are bytes, as the command line gave them. A download folder that is
// the program folder or a folder above it (the installation would go with it),
// and a list without "file", fail and change nothing. Otherwise each member of "file" that can be
// installed is installed (all of them reach the disk before any takes its
// place, so each installed file is at every moment old or new), and moved to
// the end of `installed` in list order; a file that is missing, whose name is
// refused (absolute, with a ".." step or a NUL byte) or whose MD5 digest
// differs from the list's fails the run without stopping the others. When
// nothing failed (also for a missing list, and for a list without members or
// that cannot be parsed, after the reader's box) `installed` replaces the
// version list whole, and only once it is written do the update list and the
// download folder go; a version list that cannot be written is reported on
// the console and keeps them for a later attempt. Throws
// std::filesystem::filesystem_error when the file system fails.
InstallResult InstallUpdate(const InstallPaths& paths, boost::property_tree::ptree installed);

}  // namespace updater
