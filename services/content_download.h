// Downloading content items: each item is the archive <identifier>.zip below
// the server address; it is unpacked into the target folder and, at the same
// time, once more into the cache folder of its type, and an item already in
// that cache is copied from there without any transfer. Runs on the calling
// thread, one item after the other.
#pragma once

#include <filesystem>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "services/item_lock.h"

struct ContentDownloadResult {
  size_t successes = 0;
  // The identifiers that were fetched and now lie in the cache, in order;
  // cache hits are not among them.
  std::vector<std::string> fetched;
};

class ContentDownload {
 public:
  // `url` is the server address with the item folder's path; `cache_dir` is
  // absent for a type without a cache.
  ContentDownload(std::string url, std::filesystem::path folder, std::optional<std::filesystem::path> cache_dir,
                  std::string type);

  // Every item in order; a failed item does not stop the others. An item
  // counts as failed when its identifier is not usable as a file name, its
  // transfer or unpacking fails, or a file step of it fails (reported on
  // standard output after "exception:").
  ContentDownloadResult Run(const std::vector<std::string>& identifiers);
  // The same with the places in line that were taken when the page asked,
  // one for each identifier.
  ContentDownloadResult Run(const std::vector<std::string>& identifiers, ItemTickets tickets);

  // True when the item is in the cache; it is then copied into the target
  // folder unless that is the cache folder itself.
  bool IsCached(const std::string& identifier);
  // Unpacks the archive into `folder`, each file replacing one of its name
  // whole, the item's description last.
  static bool Unzip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                    const std::string& identifier);
  // Copies a file, or a folder tree (not walking links to folders), into
  // `target`, replacing each file of the same name whole.
  static void CopyDirectory(const std::filesystem::path& source, const std::filesystem::path& target);

 private:
  enum class Outcome { kFailed, kFromCache, kFetched, kFetchedNotCached };
  Outcome Fetch(const std::string& identifier, ItemTickets& tickets, size_t index);
  bool StoreInCache(const std::filesystem::path& archive, const std::string& identifier);
  bool HoldsItem(const std::string& identifier) const;
  void RemoveFromCache(const std::string& identifier);

  std::string url_;
  std::filesystem::path folder_;
  std::optional<std::filesystem::path> cache_dir_;
  std::string type_;
};

// "Download Details:N success,M failed!" when at least one item succeeded,
// else "Download failed!"; `suc` tells which.
std::string DownloadSummary(size_t successes, size_t total, bool& suc);
