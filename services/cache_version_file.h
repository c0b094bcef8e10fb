// "cacheversion.ini" in the application-data folder: one key per content
// type whose index has been built at least once, with a random UUID made when
// the key was added. Only whether a key is there counts; a missing key (or a
// missing file) means that the type's index must be rebuilt.
#pragma once

#include <filesystem>
#include <string>

inline constexpr char kCacheVersionFileName[] = "cacheversion.ini";

enum class CacheVersionKey {
  kPresent,     // the key was there
  kMissing,     // the key (or the whole file) is missing; nothing was written
  kAdded,       // the key (or the whole file) was missing and has been written
  kUnreadable,  // the file is there but cannot be opened
};

// Whether `key` is there, without writing anything. Throws as EnsureCacheVersionKey.
CacheVersionKey FindCacheVersionKey(const std::filesystem::path& file, const std::string& key);

// Adds `key` with a fresh version-4 UUID after the keys already there, which
// are kept. Throws boost::property_tree::ini_parser_error for a file that the
// INI reader rejects and std::filesystem::filesystem_error when the file's
// existence cannot be tested. A failed write is not reported: the rebuild
// that follows does not depend on it.
CacheVersionKey EnsureCacheVersionKey(const std::filesystem::path& file, const std::string& key);
