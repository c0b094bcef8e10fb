// The process's global cookie manager slot.
#include "engine/common/cookie_manager.h"

#include <mutex>

namespace {

std::mutex g_manager_mutex;
CefRefPtr<CefCookieManager> g_manager;

}  // namespace

// Empty until SetGlobalCookieManager stores a manager.
CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() {
  std::lock_guard<std::mutex> lock(g_manager_mutex);
  return g_manager;
}

namespace engine {

// Uses the getter's mutex, so a reader gets either the old manager or the new one.
void SetGlobalCookieManager(CefRefPtr<CefCookieManager> manager) {
  std::lock_guard<std::mutex> lock(g_manager_mutex);
  g_manager = manager;
}

}  // namespace engine
