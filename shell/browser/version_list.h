// The command word genversioninfo: the version.list of a release folder, with
// the MD5 digest of every file below it and the download address of a release
// channel, reported on the console.
#pragma once

#include <filesystem>
#include <boost/property_tree/ptree.hpp>
#include <string>

// The whole run, switches from the process's command line; always false, so
// the word loop ends.
bool RunGenVersionInfo();

// The download address of `channel` ("user" or "dev"; any other adds no path).
std::string DownloadAddress(const std::string& server, const std::string& channel);

// Writes the list of `folder` to `output`; false when the folder is missing, a
// file cannot be read or the list cannot be written.
bool GenerateVersionList(const std::filesystem::path& folder, const std::filesystem::path& output,
                         const std::string& download_address);

// Adds the digest of every regular file below `folder` to `tree` (links only
// when they lead to a regular file inside the folder), keyed by the path
// relative to the folder with `prefix` in front, in name order. Other entries
// are reported on the console and left out. Throws when a file or folder
// cannot be read.
void CollectFileDigests(const std::filesystem::path& folder, boost::property_tree::ptree& tree,
                        const std::string& prefix);

// "version.list" in the current working folder.
void DefaultVersionListPath(std::filesystem::path& path);
