// "download": the page fetches content items of a type from the server. The
// body checks the arguments and the target folder; DownloadTask fetches,
// unpacks and caches the items on its own thread (ContentDownload), then adds
// the fetched identifiers to the type's index and answers {suc, info}.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/app_data_path.h"
#include "services/app_paths.h"
#include "services/content_cache.h"
#include "services/content_download.h"
#include "services/global_switches.h"
#include "services/item_lock.h"
#include "services/message_utils.h"
#include "services/path_encoding.h"
#include "services/native/brelt_handler.h"
#include "services/native/cache_index_storage.h"
#include "services/native/js_functions.h"
#include "services/native/result_object.h"
#include "services/native/task_base.h"

namespace fs = std::filesystem;

namespace {

// The title that a box without a caption of its own gets.
constexpr char kDefaultBoxCaption[] = "Error";
constexpr char kMissingAppDataText[] =
    "company informaint store path is empty, missing appdata param ! not download company information .";

class DownloadTask : public CallbackTask {
 public:
  DownloadTask(CefRefPtr<CefV8Context> context, std::vector<std::string> identifiers, std::string url,
               CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object, fs::path folder, std::string type)
      : CallbackTask(std::move(context), std::move(callback), std::move(object)),
        identifiers_(std::move(identifiers)),
        tickets_(identifiers_, ItemWork::kFetch),
        url_(std::move(url)),
        folder_(std::move(folder)),
        type_(std::move(type)) {}

  void Run() override {
    fs::path cache_dir;
    std::optional<fs::path> cache;
    if (CacheDirOfType(AppDataPath(), type_, cache_dir)) cache = cache_dir;
    ContentDownloadResult result = ContentDownload(url_, folder_, cache, type_).Run(identifiers_, std::move(tickets_));
    bool suc = false;
    const std::string summary = DownloadSummary(result.successes, identifiers_.size(), suc);
    PostCompletion([this, suc, summary, fetched = std::move(result.fetched)] { OnComplete(suc, summary, fetched); });
  }

 private:
  void OnComplete(bool suc, const std::string& summary, const std::vector<std::string>& fetched) {
    InPageContext([&] {
      AddToIndex(fetched);
      CallCallback(MakeResult(suc, summary));
    });
  }

  // Appends the fetched identifiers to the stored index; a stored index that
  // cannot be read is left as it is.
  void AddToIndex(std::vector<std::string> fetched) {
    const std::string key = CacheIndexKeyOfType(type_);
    if (key.empty()) return;
    DropGoneFromCache(fetched);
    if (fetched.empty()) return;
    const StoredIndex stored = ReadCacheIndex(context_, key);
    if (!stored.read) {
      ShowCacheIndexError(kIndexReadErrorCaption);
      return;
    }
    std::vector<std::string> items;
    if (stored.defined && !stored.text.empty()) items = SplitIndexText(stored.text);
    items.insert(items.end(), fetched.begin(), fetched.end());
    if (!WriteCacheIndex(context_, key, ToJsonArray(items))) ShowCacheIndexError(kIndexWriteErrorCaption);
  }

  // An item may have left the cache since it was fetched: "delInvalidCache"
  // of this page or another frame of it removed it, and its own completion,
  // which ran first, found nothing to drop from the index; or its removal is
  // under way, and the page that asked for it may be gone before it ends.
  // Indexed now, the page would take the index's word for an item that is
  // not there. Every completion runs on this thread, so what is looked at
  // here stays true until the index is written.
  void DropGoneFromCache(std::vector<std::string>& fetched) const {
    fs::path cache;
    if (!CacheDirOfType(AppDataPath(), type_, cache)) return;
    const auto gone = [&](const std::string& identifier) {
      if (ItemRemovalPending(identifier, type_)) return true;
      try {
        return !FindCachedContent(cache, type_, identifier);
      } catch (const std::exception&) {
        return true;  // a cache that cannot be looked into holds nothing for the page
      }
    };
    fetched.erase(std::remove_if(fetched.begin(), fetched.end(), gone), fetched.end());
  }

  std::vector<std::string> identifiers_;
  ItemTickets tickets_;  // taken at the call, so that the page's order holds
  std::string url_;
  fs::path folder_;
  std::string type_;
  IMPLEMENT_REFCOUNTING(DownloadTask);
};

// The "uuid" of each element of `data`; an element that is not an object, or
// has no string "uuid", gives the empty identifier.
std::vector<std::string> ItemIdentifiers(CefRefPtr<CefV8Value> data) {
  std::vector<std::string> identifiers;
  const int length = data->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = data->GetValue(i);
    CefRefPtr<CefV8Value> uuid = element && element->IsObject() ? element->GetValue("uuid") : nullptr;
    identifiers.push_back(uuid && uuid->IsString() ? uuid->GetStringValue().ToString() : "");
  }
  return identifiers;
}

}  // namespace

void JsDownload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                CefRefPtr<CefV8Value>& retval) {
  if (arguments.size() < 3) {
    exception = "arguments count < 3!";
    return;
  }
  if (!arguments[0]->IsString() || !arguments[1]->IsObject() || !arguments[2]->IsFunction()) {
    exception = "arguments type error!";
    return;
  }
  CefRefPtr<CefV8Value> options = arguments[1];
  CefRefPtr<CefV8Value> callback = arguments[2];
  CefRefPtr<CefV8Value> type_value = options->GetValue("type");
  const std::string type = type_value ? type_value->GetStringValue().ToString() : "";
  CefRefPtr<CefV8Value> data = options->GetValue("data");
  if (!data || !data->IsArray() || data->GetArrayLength() == 0) return;

  std::string folder = GlobalSwitchValue("dir");
  const std::string url = ServerAddress() + arguments[0]->GetStringValue().ToString();
  CefRefPtr<CefV8Value> use_app_data = options->GetValue("appdata");
  if (use_app_data && use_app_data->IsBool() && use_app_data->GetBoolValue()) {
    if (!HasGlobalSwitch("appdata")) {
      bx::MessageUtils::ShowMessage(kMissingAppDataText, kDefaultBoxCaption);
      return;
    }
    folder = GlobalSwitchValue("appdata");
  }
  if (folder.empty()) folder = AppPaths::GetInstance()->programFolder.string();
  try {
    if (!fs::exists(folder)) fs::create_directories(folder);
  } catch (const std::exception& error) {
    CallResultCallback(callback, object, false, error.what());
    return;
  }
  CefRefPtr<DownloadTask> task = new DownloadTask(CefV8Context::GetCurrentContext(), ItemIdentifiers(data), url,
                                                  callback, object, folder, type);
  TaskBase::Start(task);
  retval = CefV8Value::CreateBool(true);
}
