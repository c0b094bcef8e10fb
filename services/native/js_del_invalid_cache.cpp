// "delInvalidCache": the page names cached items that are no longer valid.
// InvalidCacheTask deletes their files from the cache folder of the type on
// its own thread, then drops their identifiers from the type's index. The
// page gets no answer; failures are shown in boxes.
#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "services/app_data_path.h"
#include "services/content_cache.h"
#include "services/message_utils.h"
#include "services/native/cache_index_storage.h"
#include "services/native/js_functions.h"
#include "services/native/task_base.h"

namespace fs = boost::filesystem;

namespace {

class InvalidCacheTask : public TaskBase, public virtual bx::MessageUtils {
 public:
  InvalidCacheTask(CefRefPtr<CefV8Context> context, std::string type, std::vector<std::string> identifiers)
      : context_(std::move(context)), type_(std::move(type)), identifiers_(std::move(identifiers)) {}

  // Ends without touching the index for a type without a cache, a missing
  // cache folder, or an error shown in a box.
  void Run() override {
    try {
      fs::path dir;
      if (!CacheDirOfType(AppDataPath(), type_, dir) || !DeleteCachedFiles(dir)) return;
      PostCompletion([this] { OnComplete(); });
    } catch (const std::exception& error) {
      ShowMessage(error.what(), bx::kInvalidCacheTaskCaption);
    }
  }

 private:
  bool DeleteCachedFiles(const fs::path& dir) {
    try {
      if (!fs::exists(dir) || CacheExtensionsOfType(type_).empty()) return false;
      for (const std::string& identifier : identifiers_) {
        if (!IsUsableIdentifier(identifier)) continue;  // it names no file of the cache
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
      RemoveFromIndex();
    } catch (const std::exception& error) {
      ShowMessage(error.what(), bx::kInvalidCacheTaskCaption);
    }
    context_->Exit();
  }

  // An index never stored stays unset; one that cannot be read is left as it is.
  void RemoveFromIndex() {
    const std::string key = CacheIndexKeyOfType(type_);
    const StoredIndex stored = ReadCacheIndex(context_, key);
    if (!stored.read) {
      ShowCacheIndexError(kIndexReadErrorCaption);
      return;
    }
    if (!stored.defined) return;
    const std::vector<std::string> kept = RemoveListed(SplitIndexText(stored.text), identifiers_);
    if (!WriteCacheIndex(context_, key, ToJsonArray(kept))) ShowCacheIndexError(kIndexReadErrorCaption);
  }

  CefRefPtr<CefV8Context> context_;
  std::string type_;
  std::vector<std::string> identifiers_;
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
  TaskBase::Start(new InvalidCacheTask(CefV8Context::GetCurrentContext(), arguments[0]->GetStringValue().ToString(),
                                       std::move(identifiers)));
}
