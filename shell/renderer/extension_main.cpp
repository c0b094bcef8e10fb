// The entry of libbrelt-renderer, the extension that WebKit's web process
// loads from the program folder. It does the start-up of every brelt
// process: the application object, the process command line (from the
// switches the browser hands over as the extension's initialisation data, an
// array of byte strings whose first entry is the program), the application paths;
// then it drives the application's render-process handler from WebKit.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "engine/common/command_line.h"
#include "engine/ipc/argv_codec.h"
#include "engine/renderer/renderer_thread.h"
#include "engine/webext/renderer_message_boxes.h"
#include "engine/webext/web_process.h"
#include "platform/system_error_texts.h"
#include "services/app_paths.h"
#include "shell/renderer/client_app_renderer.h"
#include "shell/renderer/trusted_pages.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  platform::SystemErrorTextsInUtf8();
  CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(engine::ArgvFromVariant(const_cast<GVariant*>(data)));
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
