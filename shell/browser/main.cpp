// The entry of brelt: the start-up with a copy of the default start-up record.
// The exit code is 0 unless the start-up set another.
#include "platform/standard_streams.h"
#include "platform/system_error_texts.h"
#include "platform/xdg_folders.h"
#include "shell/browser/app_context.h"
#include "shell/browser/start_up.h"

int main(int argc, char** argv) {
  platform::DropRelativeXdgFolders();
  platform::OpenClosedStandardStreams();  // before the display's connection takes a free number
  platform::SystemErrorTextsInUtf8();
  AppContext context = AppContext::GetInstance();
  RunApplication(argc, argv, context);
  context.app = nullptr;
  return context.exit_code;
}
