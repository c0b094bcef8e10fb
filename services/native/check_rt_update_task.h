// The page's update check: fetches the server's version.list, compares its
// digests with the local version.list and writes the files to fetch into
// update.list; the page hears {suc, info, updatelist}.
#pragma once

#include <string>

#include "services/native/task_base.h"

// The longest version.list that a check takes from the server, far more than
// any release lists: it is read whole, several times over, to be compared.
inline constexpr long long kLongestVersionList = 64LL * 1024 * 1024;

class CheckRtUpdateTask : public CallbackTask {
 public:
  CheckRtUpdateTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object);

  // One check at a time in a process: a second one waits for the first, as
  // both use the same downloaded copy and the same update.list.
  void Run() override;

  // The address of the server's version.list, with a fresh random query.
  static std::string VersionListUrl();

 private:
  // Renderer thread: answers the page; "updatelist" only when a list was written.
  void OnComplete(bool need, const std::string& info, const std::string& update_list);

  IMPLEMENT_REFCOUNTING(CheckRtUpdateTask);
};
