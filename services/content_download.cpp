// The per-item work of a content download.
#include "services/content_download.h"

#include <boost/filesystem/operations.hpp>
#include <future>
#include <iostream>

#include "services/content_cache.h"
#include "services/curl_service.h"
#include "services/item_lock.h"
#include "services/path_encoding.h"
#include "services/zip_utils.h"

namespace fs = boost::filesystem;

namespace {

std::wstring Wide(const fs::path& path) { return bx::ToWide(path.string()); }

void ReportException(const std::exception& error) { std::cout << "exception:" << error.what() << std::endl; }

// Copying a folder's files onto themselves would empty them.
bool SameFolder(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  boost::system::error_code error;
  return fs::equivalent(a, b, error);
}

void RemoveQuietly(const fs::path& path) {
  boost::system::error_code error;  // a file that is not there is what we want
  fs::remove(path, error);
}

}  // namespace

ContentDownload::ContentDownload(std::string url, fs::path folder, std::optional<fs::path> cacheDir, std::string type)
    : url_(std::move(url)), folder_(std::move(folder)), cacheDir_(std::move(cacheDir)), type_(std::move(type)) {}

ContentDownloadResult ContentDownload::Run(const std::vector<std::string>& identifiers) {
  ContentDownloadResult result;
  for (const std::string& identifier : identifiers) {
    const Outcome outcome = Fetch(identifier);
    if (outcome == Outcome::kFailed) continue;
    ++result.successes;
    if (outcome == Outcome::kFetched) result.fetched.push_back(identifier);
  }
  return result;
}

ContentDownload::Outcome ContentDownload::Fetch(const std::string& identifier) {
  if (!IsUsableIdentifier(identifier)) return Outcome::kFailed;
  ItemLock lock(identifier);
  try {
    if (IsCached(identifier)) return Outcome::kFromCache;
    const std::string archive_name = identifier + ".zip";
    if (!CurlService().Download(Wide(folder_), bx::ToWide(archive_name), url_ + "/" + archive_name)) {
      return Outcome::kFailed;
    }
    // The two copies are unpacked at the same time, each by a run of the archiver.
    const fs::path archive = folder_ / archive_name;
    std::future<bool> caching = std::async(std::launch::async, [&] { return StoreInCache(archive, identifier); });
    const bool unpacked = Unzip(folder_, archive_name);
    const bool cached = caching.get();
    if (!unpacked) {
      if (cached) RemoveFromCache(identifier);
      return Outcome::kFailed;  // the archive stays for a look
    }
    fs::remove(archive);
    return cached ? Outcome::kFetched : Outcome::kFetchedNotCached;
  } catch (const std::exception& error) {
    ReportException(error);
    return Outcome::kFailed;
  }
}

// False when the type has a cache and the item could not be unpacked into it;
// what was unpacked of it there is removed, so that no half item counts as cached.
// A cache folder that is the target folder gets its copy there.
bool ContentDownload::StoreInCache(const fs::path& archive, const std::string& identifier) {
  if (!cacheDir_ || SameFolder(*cacheDir_, folder_)) return true;
  try {
    if (!fs::exists(*cacheDir_)) fs::create_directories(*cacheDir_);
  } catch (const std::exception& error) {
    ReportException(error);  // the unpacking below fails then
  }
  if (bx::ZipUtils().Extract(Wide(*cacheDir_), Wide(archive))) return true;
  RemoveFromCache(identifier);
  return false;
}

void ContentDownload::RemoveFromCache(const std::string& identifier) {
  if (!cacheDir_) return;
  for (const fs::path& file : CachedItemFiles(*cacheDir_, type_, identifier)) RemoveQuietly(file);
}

bool ContentDownload::IsCached(const std::string& identifier) {
  if (!cacheDir_ || !fs::exists(*cacheDir_)) return false;
  const std::optional<fs::path> content = FindCachedContent(*cacheDir_, type_, identifier);
  if (!content) return false;
  if (!SameFolder(*cacheDir_, folder_)) {
    CopyDirectory(*content, folder_);
    CopyDirectory(CachedDescription(*cacheDir_, identifier), folder_);
  }
  return true;
}

bool ContentDownload::Unzip(const fs::path& folder, const std::string& fileName) {
  return bx::ZipUtils().Extract(Wide(folder), Wide(folder / fileName));
}

void ContentDownload::CopyDirectory(const fs::path& source, const fs::path& target) {
  if (!fs::exists(target)) fs::create_directories(target);
  if (!fs::is_directory(source)) {
    fs::copy_file(source, target / source.filename(), fs::copy_option::overwrite_if_exists);
    return;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    const fs::path name = entry.path().filename();
    if (fs::is_directory(entry.status())) {
      CopyDirectory(entry.path(), target / name);
    } else if (fs::is_regular_file(entry.status())) {
      fs::copy_file(entry.path(), target / name, fs::copy_option::overwrite_if_exists);
    }
  }
}

std::string DownloadSummary(size_t successes, size_t total, bool& suc) {
  suc = successes > 0;
  if (!suc) return "Download failed!";
  return "Download Details:" + std::to_string(successes) + " success," + std::to_string(total - successes) +
         " failed!";
}
