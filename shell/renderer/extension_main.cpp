// The entry of libbrelt-renderer, the extension that WebKit's web process
// loads from the program folder. It does the start-up of every brelt
// process: the application object, the process command line (from the
// switches the browser hands over as the extension's initialisation data, a
// string array whose first entry is the program), the application paths;
// then it drives the application's render-process handler from WebKit.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "engine/common/command_line.h"
#include "engine/renderer/renderer_thread.h"
#include "engine/webext/renderer_message_boxes.h"
#include "engine/webext/web_process.h"
#include "services/app_paths.h"
#include "shell/renderer/client_app_renderer.h"
#include "shell/renderer/trusted_pages.h"

namespace {

std::vector<std::string> ArgvOf(const GVariant* data) {
  std::vector<std::string> argv;
  auto* variant = const_cast<GVariant*>(data);
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE_STRING_ARRAY)) return argv;
  gsize count = 0;
  const gchar** strings = g_variant_get_strv(variant, &count);
  argv.assign(strings, strings + count);
  g_free(strings);
  return argv;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(ArgvOf(data));
  app->OnBeforeCommandLineProcessing("renderer", command_line);
  engine::SetGlobalCommandLine(command_line);
  AppPaths::SetRoot(command_line->GetProgram().ToString());

  engine::RegisterRendererThread();
  // Lives as long as the web process.
  auto* web_process = new engine::WebProcess(extension, app.get());
  web_process->process().SetExtensionFilter(IsTrustedContext);
  engine::PresentMessageBoxesInBrowser(web_process);
  web_process->Start();
}
