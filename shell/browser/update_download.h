// The browser's part of an update before the updater starts: every file of
// update.list is fetched into the download folder and checked against its
// digest, a new updater is installed at once, and update.list is left with
// the files that the updater is still to install.
#pragma once

#include <filesystem>
#include <string>

#include <boost/unordered_map.hpp>

struct UpdateDownload {
  std::filesystem::path programFolder;  // holds the updater and the local version.list
  std::filesystem::path update_list;    // update.list; the download folder lies beside it
};

struct UpdateDownloadResult {
  bool flag = false;          // true only when there was nothing to install
  std::string text;           // the outcome, as the page reads it
  bool start_updater = false;  // every file is in place: the updater is to be started
};

// Throws std::exception when the file system fails while the updater or a
// list is replaced; files already in place stay.
UpdateDownloadResult DownloadUpdate(const UpdateDownload& paths);

std::filesystem::path DownloadFolder(const std::filesystem::path& update_list);

// The failures (key to digest) as the page reads them after "failList:".
std::string FailListText(const boost::unordered_map<std::string, std::string>& failures);

// `text` with each occurrence of `pattern`, from left to right and without
// overlap, replaced; an empty pattern replaces nothing.
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);
