// The switches that every brelt process's command line gets.
#include "shell/common/client_app.h"

namespace {

// Every process reads local files from file pages and goes to servers directly.
constexpr const char* kSwitchesOfEveryProcess[] = {"allow-file-access-from-files", "no-proxy-server"};

}  // namespace

void ClientApp::OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {
  (void)process_type;  // every process gets the same switches
  for (const char* name : kSwitchesOfEveryProcess) command_line->AppendSwitchWithValue(name, "true");
}

void ClientApp::OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {
  (void)registrar;  // brelt has no schemes of its own
}
