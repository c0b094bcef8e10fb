// The content cache: what belongs to each content type (its cache folder
// beside the application-data folder, the file names of a cached item, the
// extension by which its index is rebuilt, the localStorage key of its index)
// and the text in which an index list is written and read. Type words are
// compared exactly; any other word is a type without a cache, answered with
// false or an empty text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/cef_string.h"

// The cache folder of `type`, the parent of `app_data_folder` joined with the
// type's folder name. False, with `dir` left as it was, for a type without a
// cache. Does not look at the disk.
bool CacheDirOfType(const CefString& app_data_folder, const std::string& type, std::filesystem::path& dir);
// The content extensions of the type joined by "|", in the order they are tried.
std::string CacheExtensionsOfType(const std::string& type);
// The extension whose entries make up the index when it is rebuilt.
std::string CacheIndexExtensionOfType(const std::string& type);
// The key of the type's index in the page's localStorage.
std::string CacheIndexKeyOfType(const std::string& type);

// The extensions of CacheExtensionsOfType, split.
std::vector<std::string> SplitCacheExtensions(const std::string& type);

// The array text of an index: "[]" for none, else one item a line in the
// system's JSON form. The page stores it as the items joined by ",".
std::string ToJsonArray(const std::vector<std::string>& items);
// A stored index text split at every ","; empty pieces stay.
std::vector<std::string> SplitIndexText(const std::string& text);

// An identifier from the page becomes a file name: one that holds "/" or a
// NUL byte, or is "." or "..", would name a file outside its folder.
bool IsUsableIdentifier(const std::string& identifier);

// The content file of a cached item: the first extension of the type for
// which both `identifier` + extension and `identifier` + ".json" lie in
// `cache_dir`. Throws std::filesystem::filesystem_error when a test fails
// for another reason than absence.
std::optional<std::filesystem::path> FindCachedContent(const std::filesystem::path& cache_dir,
                                                         const std::string& type, const std::string& identifier);
// The description file of a cached item.
std::filesystem::path CachedDescription(const std::filesystem::path& cache_dir, const std::string& identifier);

// Every file that a cached item may have, the description first, then one per
// content extension in order.
std::vector<std::filesystem::path> CachedItemFiles(const std::filesystem::path& cache_dir,
                                                     const std::string& type, const std::string& identifier);

// The pieces of a stored index that are not empty and equal none of `identifiers`.
std::vector<std::string> RemoveListed(const std::vector<std::string>& pieces,
                                      const std::vector<std::string>& identifiers);

// The identifiers of the entries directly in `cache_dir` whose extension (from
// the last ".", exactly) is `index_extension`, in listing order. Throws
// std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<std::string> ListCachedIdentifiers(const std::filesystem::path& cache_dir,
                                               const std::string& index_extension);
