// The update lists, version.list and update.list: one JSON object with "file"
// (installation-relative path with "/" between folders, to MD5 digest) and
// "downloadurl" (the address below which the server keeps those files). This
// is where the lists lie, how one listed file is fetched, which files of a
// server's list differ from the installed ones, and how a list is replaced.
#pragma once

#include <filesystem>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "engine/common/cef_string.h"

inline const char* VersionListName() { return "version.list"; }
// The download folder, beside update.list.
inline const char* DownloadFolderName() { return "lastest"; }
// The console log of the updater when no terminal shows it, beside update.list.
inline const char* UpdaterLogName() { return "update.log"; }

// `folder`/update.list; `folder` empty: update.list in the application-data folder.
std::filesystem::path UpdateListPath(const CefString& folder);

// Downloads `url` into the file at `path`, creating its folder. False, with
// no transfer, when the path names no folder; false when the download fails
// or the folder cannot be made (said on standard error).
bool DownloadToFile(const std::filesystem::path& path, const std::string& url);

// The updater's file name, and its entry in the lists ("brelt/update").
std::string UpdaterName();
std::string UpdaterEntry();
// The key names the updater, letters compared without case.
bool IsUpdaterEntry(const std::string& key);
std::filesystem::path AppendUpdaterName(const std::filesystem::path& folder);

// The members of the server's "file" whose key the local "file" lacks or
// lists with another digest, in the server's order. Keys and digests are
// compared exactly.
boost::property_tree::ptree ChangedFiles(const boost::property_tree::ptree& server_files,
                                         const boost::property_tree::ptree& local_files);

// Replaces the file with the list's JSON text, whole (written beside, then
// renamed), and returns that text. Throws std::filesystem::filesystem_error
// when it cannot be written, and the writer's error for a tree JSON cannot hold.
std::string ReplaceListFile(const std::filesystem::path& file, const boost::property_tree::ptree& list);
