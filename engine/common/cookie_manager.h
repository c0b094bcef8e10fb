// The browser's cookie store. The browser side registers the process's global
// manager when the engine starts; a process without one (a renderer) gets none.
#pragma once

#include <vector>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The process's global manager, or empty when this process has none.
  static CefRefPtr<CefCookieManager> GetGlobalManager();

  // The URL schemes whose cookies the manager keeps.
  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes) = 0;
};

namespace engine {

// Makes `manager` the global manager (empty removes it).
void SetGlobalCookieManager(CefRefPtr<CefCookieManager> manager);

}  // namespace engine
