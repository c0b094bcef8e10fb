// "delInvalidCache": the page names cached items that are no longer valid.
// Their identifiers leave the type's index at once, at the call: the page gets
// no answer, so it cannot wait for the task, and a page that goes on to
// another one right after the call would otherwise leave an index that names
// items whose files are gone. InvalidCacheTask then deletes their files from
// the cache folder of the type on its own thread and drops the identifiers
// once more, for a download that indexed one of them in between. Failures
// are shown in boxes.
#include <filesystem>
#include <string>
#include <vector>

#include "services/app_data_path.h"
#include "services/content_cache.h"
#include "services/item_lock.h"
#include "services/message_utils.h"
#include "services/native/cache_index_storage.h"
#include "services/native/js_functions.h"
#include "services/native/task_base.h"

namespace fs = std::filesystem;

namespace {

// An index never stored stays unset; one that cannot be read is left as it is.
// False when the index could not be read or written.
bool RemoveFromIndex(CefRefPtr<CefV8Context> context, const std::string& type,
                     const std::vector<std::string>& identifiers) {
  const std::string key = CacheIndexKeyOfType(type);
  const StoredIndex stored = ReadCacheIndex(context, key);
  if (!stored.read) return false;
  if (!stored.defined) return true;
  const std::vector<std::string> kept = RemoveListed(SplitIndexText(stored.text), identifiers);
  return WriteCacheIndex(context, key, ToJsonArray(kept));
}

// Whether the type has a cache folder on disk, whose items the call removes.
bool HasCacheFolder(const std::string& type) {
  fs::path dir;
  std::error_code error;  // a folder that cannot be looked at is left to the task, which reports it
  return CacheDirOfType(AppDataPath(), type, dir) && fs::exists(dir, error);
}

class InvalidCacheTask : public TaskBase, public virtual bx::MessageUtils {
 public:
  InvalidCacheTask(CefRefPtr<CefV8Context> context, std::string type, std::vector<std::string> identifiers)
      : context_(std::move(context)),
        type_(std::move(type)),
        identifiers_(std::move(identifiers)),
        // A type without a cache removes nothing and keeps nobody waiting.
        tickets_(CacheExtensionsOfType(type_).empty() ? ItemTickets()
                                                       : ItemTickets(identifiers_, ItemWork::kRemove, type_)) {}

  // Ends without touching the index for a type without a cache, a missing
  // cache folder, or an error shown in a box.
  void Run() override {
    try {
      fs::path dir;
      // The turns end with the files' removal, not with the task.
      ItemTickets tickets = std::move(tickets_);
      if (!CacheDirOfType(AppDataPath(), type_, dir) || !DeleteCachedFiles(dir, tickets)) return;
      PostCompletion([this] { OnComplete(); });
    } catch (const std::exception& error) {
      ShowMessage(error.what(), bx::kInvalidCacheTaskCaption);
    }
  }

 private:
  bool DeleteCachedFiles(const fs::path& dir, ItemTickets& tickets) {
    try {
      if (!fs::exists(dir) || CacheExtensionsOfType(type_).empty()) return false;
      for (size_t i = 0; i < identifiers_.size(); ++i) {
        const std::string& identifier = identifiers_[i];
        if (!IsUsableIdentifier(identifier)) continue;  // it names no file of the cache
        const ItemLock turn = tickets.Lock(i);
        for (const fs::path& file : CachedItemFiles(dir, type_, identifier)) RemoveIfExists(file);
      }
      return !identifiers_.empty();
    } catch (const std::exception& error) {
      ShowMessage(error.what(), bx::kInvalidCacheTaskCaption);
      return false;
    }
  }

  // A file (or empty folder) that cannot be removed is shown; the others still go.
  void RemoveIfExists(const fs::path& path) {
    try {
      if (fs::exists(fs::symlink_status(path))) fs::remove(path);
    } catch (const std::exception& error) {
      ShowMessage(error.what(), bx::kInvalidCacheTaskCaption);
    }
  }

  void OnComplete() {
    if (!context_ || !context_->Enter()) return;
    try {
      if (!RemoveFromIndex(context_, type_, identifiers_)) ShowCacheIndexError(kIndexReadErrorCaption);
    } catch (const std::exception& error) {
      ShowMessage(error.what(), bx::kInvalidCacheTaskCaption);
    }
    context_->Exit();
  }

  CefRefPtr<CefV8Context> context_;
  std::string type_;
  std::vector<std::string> identifiers_;
  ItemTickets tickets_;  // taken at the call, so that the page's order holds
  IMPLEMENT_REFCOUNTING(InvalidCacheTask);
};

}  // namespace

void JsDelInvalidCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>, CefString& exception,
                       CefRefPtr<CefV8Value>&) {
  if (arguments.size() < 2 || !arguments[0]->IsString() || !arguments[1]->IsArray()) {
    exception = "arguments type error!";
    return;
  }
  std::vector<std::string> identifiers;
  CefRefPtr<CefV8Value> list = arguments[1];
  const int length = list->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = list->GetValue(i);
    identifiers.push_back(element ? element->GetStringValue().ToString() : "");
  }
  if (identifiers.empty()) return;
  const std::string type = arguments[0]->GetStringValue().ToString();
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // A failure here is shown by the task's completion, which does the same again.
  if (HasCacheFolder(type)) RemoveFromIndex(context, type, identifiers);
  TaskBase::Start(new InvalidCacheTask(context, type, std::move(identifiers)));
}
