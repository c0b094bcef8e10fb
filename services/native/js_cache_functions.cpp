// "isInCache" answers at once whether an item lies in the cache of its type.
// "updateCache" keeps a type's index in the page's localStorage in step with
// its cache folder: "cacheversion.ini" in the application-data folder and the
// stored index decide whether it must be rebuilt; UpdateCacheTask then lists
// the cache folder on its own thread and writes the new index. The type's key
// goes into "cacheversion.ini" once the new index is written, not before: a
// page that goes elsewhere (or a process killed) while the folder is listed
// would otherwise leave the old index standing for good, the key saying that
// it had been rebuilt.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "services/app_data_path.h"
#include "services/cache_version_file.h"
#include "services/content_cache.h"
#include "services/global_switches.h"
#include "services/item_lock.h"
#include "services/message_utils.h"
#include "services/native/brelt_handler.h"
#include "services/native/cache_index_storage.h"
#include "services/native/js_functions.h"
#include "services/native/result_object.h"
#include "services/native/task_base.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUnknownType[] = "Type is error or not implemented!";

class UpdateCacheTask : public CallbackTask {
 public:
  UpdateCacheTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
                  std::string type, fs::path version_file)
      : CallbackTask(std::move(context), std::move(callback), std::move(object)),
        type_(std::move(type)),
        version_file_(std::move(version_file)) {}

  // A file-system error on the way reaches the page through OnRunFailed.
  void Run() override {
    const std::string extension = CacheIndexExtensionOfType(type_);
    if (!CacheDirOfType(AppDataPath(), type_, dir_) || extension.empty()) {
      Finish(false, "get cache path failed or type is error!");
      return;
    }
    if (!fs::is_directory(dir_) && fs::exists(fs::symlink_status(dir_))) fs::remove(dir_);
    if (!fs::exists(dir_)) {
      Finish(false, "No local cache!");
      return;
    }
    const uint64_t removals_before = ItemRemovalsEnded();
    std::vector<std::string> listed = ListCachedIdentifiers(dir_, extension);
    PostCompletion([this, removals_before, listed = std::move(listed)]() mutable {
      DropRemovedSince(removals_before, listed);
      InPageContext([&] { AddIndexedSinceListing(listed); });
      OnComplete(true, ToJsonArray(listed));
    });
  }

 private:
  void OnRunFailed(const std::string& error) override { Finish(false, error); }

  void Finish(bool suc, const std::string& info) {
    PostCompletion([this, suc, info] { OnComplete(suc, info); });
  }

  // An item that "delInvalidCache" took away after the listing had seen it
  // would be indexed again here, after the removal's own completion, when the
  // listing took longer than the removal. So when a removal has ended since
  // the listing began, the entries are looked at once more; the completions
  // all run on this thread. An item whose removal is still under way is left
  // out as well: the page that asked for it may be gone before it ends.
  void DropRemovedSince(uint64_t removals_before, std::vector<std::string>& listed) const {
    const bool look_again = ItemRemovalsEnded() != removals_before;
    const auto removed = [&](const std::string& identifier) {
      return ItemRemovalPending(identifier, type_) || (look_again && !IndexedFileIsThere(identifier));
    };
    listed.erase(std::remove_if(listed.begin(), listed.end(), removed), listed.end());
  }

  // An item that reached the cache while the folder was listed is missing
  // from the listing, and the index that a download indexed it in (of this
  // page, or of another window on the same cache and storage) is about to be
  // replaced: the item would then be in the cache and never in the index,
  // since the next call finds the key and rebuilds nothing. So what the
  // stored index names that is in the cache now stays; the rest of it, what
  // left the cache, goes as before.
  void AddIndexedSinceListing(std::vector<std::string>& listed) const {
    const StoredIndex stored = ReadCacheIndex(context_, CacheIndexKeyOfType(type_));
    if (!stored.read || !stored.defined || stored.text.empty()) return;  // a failed read is reported at the write
    std::set<std::string> known(listed.begin(), listed.end());
    for (const std::string& identifier : SplitIndexText(stored.text)) {
      if (identifier.empty() || !IsUsableIdentifier(identifier) || known.count(identifier) ||
          ItemRemovalPending(identifier, type_) || !IndexedFileIsThere(identifier)) {
        continue;
      }
      listed.push_back(identifier);
      known.insert(identifier);
    }
  }

  // Whether the file by which the listing knows an item is in the cache
  // folder; an entry that cannot be looked at counts as gone, as in "isInCache".
  bool IndexedFileIsThere(const std::string& identifier) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(dir_ / (identifier + CacheIndexExtensionOfType(type_)), error));
  }

  void OnComplete(bool suc, std::string info) {
    InPageContext([&] {
      if (suc) {
        const std::string key = CacheIndexKeyOfType(type_);
        if (key.empty()) {
          suc = false;
          info = kUnknownType;
        } else if (!WriteCacheIndex(context_, key, info)) {
          suc = false;
          info = "Set cache index to local storage failed!";
        } else {
          NoteRebuilt(key);
        }
      }
      CallCallback(MakeResult(suc, info));
    });
  }

  void NoteRebuilt(const std::string& key) {
    try {
      EnsureCacheVersionKey(version_file_, key);
    } catch (const std::exception&) {
      // Deliberately not reported: the index is written, and a key that is
      // missing only means another rebuild at the next call.
    }
  }

  std::string type_;
  fs::path version_file_;
  fs::path dir_;
  IMPLEMENT_REFCOUNTING(UpdateCacheTask);
};

// Whether the index of `key` must be rebuilt. Throws when "cacheversion.ini"
// cannot be read as INI or its existence cannot be tested.
bool IndexNeedsRebuild(CefRefPtr<CefV8Context> context, const fs::path& version_file, const std::string& key) {
  switch (FindCacheVersionKey(version_file, key)) {
    case CacheVersionKey::kMissing:
    case CacheVersionKey::kAdded:
      return true;
    case CacheVersionKey::kUnreadable:
      bx::MessageUtils::ShowMessage("error", "cacheversion.ini open failed!");
      return false;
    case CacheVersionKey::kPresent:
      break;
  }
  const StoredIndex stored = ReadCacheIndex(context, key);
  if (!stored.read) {
    ShowCacheIndexError(kIndexReadErrorCaption);
    return false;  // an index that cannot be read is left as it is
  }
  return !stored.defined;
}

}  // namespace

void JsIsInCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>, CefString& exception,
                 CefRefPtr<CefV8Value>& retval) {
  if (arguments.size() < 2 || !arguments[0]->IsString() || !arguments[1]->IsString()) {
    exception = "arguments type error!";
    return;
  }
  const std::string type = arguments[0]->GetStringValue().ToString();
  const std::string identifier = arguments[1]->GetStringValue().ToString();
  bool cached = false;
  fs::path dir;
  // An item that the page has asked to remove is gone for it at once, as it
  // is gone from the index: its files follow on the removal's own thread.
  if (IsUsableIdentifier(identifier) && !ItemRemovalPending(identifier, type) &&
      CacheDirOfType(AppDataPath(), type, dir)) {
    try {
      cached = fs::exists(dir) && FindCachedContent(dir, type, identifier);
    } catch (const std::exception&) {
      cached = false;  // a cache that cannot be looked into holds nothing for the page
    }
  }
  retval = CefV8Value::CreateBool(cached);
}

void JsUpdateCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                   CefRefPtr<CefV8Value>&) {
  if (arguments.size() < 2) {
    exception = "arguments count < 2!";
    return;
  }
  if (!arguments[0]->IsString() || !arguments[1]->IsFunction()) {
    exception = "argument type error!";
    return;
  }
  CefRefPtr<CefV8Value> callback = arguments[1];
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  const std::string app_data = GlobalSwitchValue("appdata");
  if (app_data.empty()) {
    CallResultCallback(callback, object, false, "appdata path not set, so cahe invalid!");
    return;
  }
  const std::string type = arguments[0]->GetStringValue().ToString();
  const std::string key = CacheIndexKeyOfType(type);
  if (key.empty()) {
    CallResultCallback(callback, object, false, kUnknownType);
    return;
  }
  const fs::path version_file = fs::path(app_data) / kCacheVersionFileName;
  bool rebuild = false;
  try {
    rebuild = IndexNeedsRebuild(context, version_file, key);
  } catch (const std::exception& error) {
    CallResultCallback(callback, object, false, error.what());
    return;
  }
  if (!rebuild) {
    CallResultCallback(callback, object, true, "Don't need update cache index!");
    return;
  }
  TaskBase::Start(new UpdateCacheTask(context, callback, object, type, version_file));
}
