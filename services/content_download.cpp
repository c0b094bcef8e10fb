// The per-item work of a content download.
#include "services/content_download.h"

#include <filesystem>
#include <future>
#include <iostream>
#include <vector>

#include "platform/file_replace.h"
#include "platform/remove_tree.h"
#include "platform/target_folder.h"
#include "services/content_cache.h"
#include "services/curl_service.h"
#include "services/item_lock.h"
#include "services/path_encoding.h"
#include "services/zip_utils.h"

namespace fs = std::filesystem;

namespace {

// The names of a fetch's archive and unpack folders; each '%' stands for a
// random hexadecimal digit.
const char kArchivePattern[] = ".archive-%%%%%%%%%%%%%%%%.zip";
const char kUnpackPattern[] = ".unpack-%%%%%%%%%%%%%%%%";

void ReportException(const std::exception& error) { std::cout << "exception:" << error.what() << std::endl; }

// What a fetch leaves in the target or cache folder when it is killed: the
// download's partial file, the archive and the unpack folders.
bool IsWorkName(const std::string& name) {
  for (const char* pattern : {kPartialFilePattern, kArchivePattern, kUnpackPattern}) {
    if (bx::FitsUniquePattern(name, pattern)) return true;
  }
  return false;
}

// Nothing else reads or removes what killed runs left, so every run clears
// it; what another run is working on is locked and stays. A folder that
// cannot be cleared is reported and worked in all the same.
void RemoveLeftWork(const fs::path& folder) {
  try {
    if (fs::is_directory(folder)) platform::TargetFolder(folder).RemoveLeftovers(IsWorkName);
  } catch (const std::exception& error) {
    ReportException(error);
  }
}

// Copying a folder's files onto themselves would empty them.
bool SameFolder(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code error;
  return fs::equivalent(a, b, error);
}

void RemoveQuietly(const fs::path& path) {
  std::error_code error;  // a file that is not there is what we want
  fs::remove(path, error);
}

// A folder's entries, read whole before any of them is worked on: a walk
// that goes down from each of them then holds one folder open at a time, not
// one for each level, and so also gets through trees deeper than the
// open-file limit.
std::vector<fs::directory_entry> EntriesOf(const fs::path& folder) {
  return {fs::directory_iterator(folder), fs::directory_iterator()};
}

// A folder of an item goes into a real folder of the target: a link at its
// name would take the item's files wherever it leads. Anything else there
// that is no folder stays, and the copy or move fails on it.
void ReplaceLinkWithFolder(const fs::path& folder) {
  if (fs::is_symlink(fs::symlink_status(folder))) fs::remove(folder);
}

// Moves the tree below `from` into `to`, merging folders and replacing files;
// `last`, a name directly below `from`, goes after everything else.
void MoveTreeInto(const fs::path& from, const fs::path& to, const fs::path& last = {}) {
  for (const fs::directory_entry& entry : EntriesOf(from)) {
    const fs::path name = entry.path().filename();
    if (name == last) continue;
    const fs::path destination = to / name;
    const bool folder = entry.is_directory() && !entry.is_symlink();
    if (folder) ReplaceLinkWithFolder(destination);
    if (folder && fs::is_directory(fs::symlink_status(destination))) {
      MoveTreeInto(entry.path(), destination);
    } else {
      fs::rename(entry.path(), destination);
    }
  }
  if (!last.empty() && fs::exists(fs::symlink_status(from / last))) fs::rename(from / last, to / last);
}

}  // namespace

ContentDownload::ContentDownload(std::string url, fs::path folder, std::optional<fs::path> cache_dir, std::string type)
    : url_(std::move(url)), folder_(std::move(folder)), cache_dir_(std::move(cache_dir)), type_(std::move(type)) {}

ContentDownloadResult ContentDownload::Run(const std::vector<std::string>& identifiers) {
  return Run(identifiers, ItemTickets(identifiers, ItemWork::kFetch));
}

ContentDownloadResult ContentDownload::Run(const std::vector<std::string>& identifiers, ItemTickets tickets) {
  RemoveLeftWork(folder_);
  if (cache_dir_ && !SameFolder(*cache_dir_, folder_)) RemoveLeftWork(*cache_dir_);
  ContentDownloadResult result;
  for (size_t i = 0; i < identifiers.size(); ++i) {
    const std::string& identifier = identifiers[i];
    const Outcome outcome = Fetch(identifier, tickets, i);
    if (outcome == Outcome::kFailed) continue;
    ++result.successes;
    if (outcome == Outcome::kFetched) result.fetched.push_back(identifier);
  }
  return result;
}

ContentDownload::Outcome ContentDownload::Fetch(const std::string& identifier, ItemTickets& tickets, size_t index) {
  if (!IsUsableIdentifier(identifier)) return Outcome::kFailed;
  const ItemLock turn = tickets.Lock(index);
  try {
    if (IsCached(identifier)) return Outcome::kFromCache;
    const std::string archive_name = identifier + ".zip";
    // The archive arrives under a name of this run's own: another process
    // fetching the same item into the same folder would otherwise replace or
    // remove it between this run's download and its unpacking.
    // Its lock keeps the clean-up of other runs away from it until it is gone.
    const fs::path own_name = bx::UniquePath(kArchivePattern);
    platform::UniqueFd archive_lock;
    if (!CurlService().Download(folder_, own_name, url_ + "/" + archive_name, &archive_lock)) {
      return Outcome::kFailed;
    }
    // The two copies are unpacked at the same time, each by a run of the archiver.
    const fs::path archive = folder_ / own_name;
    std::future<bool> caching = std::async(std::launch::async, [&] { return StoreInCache(archive, identifier); });
    const bool unpacked = Unzip(archive, folder_, identifier);
    const bool cached = caching.get();
    if (!unpacked) {
      if (cached) RemoveFromCache(identifier);
      fs::rename(archive, folder_ / archive_name);  // the archive stays for a look
      return Outcome::kFailed;
    }
    fs::remove(archive);
    return cached && HoldsItem(identifier) ? Outcome::kFetched : Outcome::kFetchedNotCached;
  } catch (const std::exception& error) {
    ReportException(error);
    return Outcome::kFailed;
  }
}

// False when the type has a cache and the item could not be unpacked into it;
// what was unpacked of it there is removed, so that no half item counts as cached.
// A cache folder that is the target folder gets its copy there.
bool ContentDownload::StoreInCache(const fs::path& archive, const std::string& identifier) {
  if (!cache_dir_ || SameFolder(*cache_dir_, folder_)) return true;
  try {
    if (!fs::exists(*cache_dir_)) fs::create_directories(*cache_dir_);
  } catch (const std::exception& error) {
    ReportException(error);  // the unpacking below fails then
  }
  if (Unzip(archive, *cache_dir_, identifier)) return true;
  RemoveFromCache(identifier);
  return false;
}

// An item counts as cached once its description is there. So the archive is
// unpacked into a folder of its own beside the item and moved into place with
// the description last: a run killed while unpacking leaves no item that
// looks whole, and another process never copies a half one. In the target
// folder, each file so keeps its earlier copy until the new one is whole, and
// a link standing at a folder's name is never written through.
bool ContentDownload::Unzip(const fs::path& archive, const fs::path& folder, const std::string& identifier) {
  const std::string unpack_name = bx::UniquePath(kUnpackPattern).string();
  const fs::path unpacked = folder / unpack_name;
  platform::UniqueFd unpack_lock;  // held until the folder is gone, see RemoveLeftWork
  try {
    unpack_lock = platform::TargetFolder(folder).CreateWorkFolder(unpack_name);
  } catch (const std::exception& error) {
    ReportException(error);
    return false;
  }
  bool moved = false;
  if (bx::ZipUtils().Extract(unpacked, archive)) {
    try {
      MoveTreeInto(unpacked, folder, CachedDescription(folder, identifier).filename());
      moved = true;
    } catch (const std::exception& error) {
      ReportException(error);
    }
  }
  std::error_code ignored;  // what is left there is of no use to anyone
  platform::RemoveTree(unpacked, ignored);
  return moved;
}

// An archive can unpack well and still not hold the item's files; such an
// item is not in the cache and must not be indexed as if it were.
bool ContentDownload::HoldsItem(const std::string& identifier) const {
  try {
    return cache_dir_ && FindCachedContent(*cache_dir_, type_, identifier);
  } catch (const std::exception& error) {
    ReportException(error);
    return false;
  }
}

void ContentDownload::RemoveFromCache(const std::string& identifier) {
  if (!cache_dir_) return;
  for (const fs::path& file : CachedItemFiles(*cache_dir_, type_, identifier)) RemoveQuietly(file);
}

bool ContentDownload::IsCached(const std::string& identifier) {
  if (!cache_dir_ || !fs::exists(*cache_dir_)) return false;
  const std::optional<fs::path> content = FindCachedContent(*cache_dir_, type_, identifier);
  if (!content) return false;
  if (!SameFolder(*cache_dir_, folder_)) {
    CopyDirectory(*content, folder_);
    CopyDirectory(CachedDescription(*cache_dir_, identifier), folder_);
  }
  return true;
}

// Each file is replaced whole: a run killed while copying leaves the target's
// earlier file, never a short one under the item's name, and a link standing
// at that name is replaced instead of written through. Only real sub-folders
// are walked: a link to a folder can lead back up and copy the cache into
// itself over and over.
void ContentDownload::CopyDirectory(const fs::path& source, const fs::path& target) {
  if (!fs::exists(target)) fs::create_directories(target);
  if (!fs::is_directory(source)) {
    platform::ReplaceFileWithCopy(source, target / source.filename());
    return;
  }
  for (const fs::directory_entry& entry : EntriesOf(source)) {
    const fs::path name = entry.path().filename();
    if (fs::is_directory(entry.symlink_status())) {
      ReplaceLinkWithFolder(target / name);
      CopyDirectory(entry.path(), target / name);
    } else if (fs::is_regular_file(entry.status())) {
      platform::ReplaceFileWithCopy(entry.path(), target / name);
    }
  }
}

std::string DownloadSummary(size_t successes, size_t total, bool& suc) {
  suc = successes > 0;
  if (!suc) return "Download failed!";
  return "Download Details:" + std::to_string(successes) + " success," + std::to_string(total - successes) +
         " failed!";
}
