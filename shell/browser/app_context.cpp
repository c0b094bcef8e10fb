// The default start-up record and the process-wide references. They are
// defined here in this order so that the process releases them in reverse at
// exit: the client handler first, then the record.
#include "shell/browser/app_context.h"

#include <memory>
#include <mutex>

#include "shell/browser/client_handler.h"

namespace {

std::unique_ptr<AppContext> g_appContext;

}  // namespace

CefRefPtr<ClientHandler> g_clientHandler;

const AppContext& AppContext::GetInstance() {
  static std::once_flag once;
  std::call_once(once, [] { g_appContext = std::make_unique<AppContext>(); });
  return *g_appContext;
}
