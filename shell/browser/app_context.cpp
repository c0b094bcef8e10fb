// The default start-up record of brelt. The main window's client handler is
// defined beside the handler, in the engine module, which is loaded after the
// record is made: the process releases the handler first, then the record.
#include "shell/browser/app_context.h"

#include <memory>
#include <mutex>

namespace {

std::unique_ptr<AppContext> g_appContext;

}  // namespace

const AppContext& AppContext::GetInstance() {
  static std::once_flag once;
  std::call_once(once, [] { g_appContext = std::make_unique<AppContext>(); });
  return *g_appContext;
}
