// What every process's command line gets, and which switches of the browser
// travel to its child processes (and so to the renderer extension).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/browser/renderer_extension.h"
#include "engine/common/command_line.h"
#include "shell/browser/client_app_browser.h"
#include "tests/support/parse_command_line.h"

namespace {

// Drops argv[0], the program, so only switches and arguments are compared.
std::vector<std::string> Argv(CefRefPtr<CefCommandLine> command_line) {
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  return std::vector<std::string>(argv.begin() + 1, argv.end());
}

// The browser's global command line as the engine builds it: the process's
// arguments, then what the application object adds.
class ClientAppSwitches : public ::testing::Test {
 protected:
  // Follows the engine's order: parse the arguments, let the application add its switches as the
  // browser process (an empty process type), then publish the line as the global one that child
  // launches read from.
  void StartBrowserProcess(const std::vector<std::string>& argv) {
    CefRefPtr<CefCommandLine> global = brelt_test::ParseCommandLine(argv);
    app_->OnBeforeCommandLineProcessing(CefString(), global);
    engine::SetGlobalCommandLine(global);
  }
  // Clears the global line so that no later test sees this test's switches.
  void TearDown() override { engine::SetGlobalCommandLine(nullptr); }

  CefRefPtr<ClientAppBrowser> app_ = new ClientAppBrowser();
};

// For every process type, file access is switched on and a given --no-proxy-server=false is forced
// to true.
TEST_F(ClientAppSwitches, EveryProcessGetsFileAccessAndNoProxy) {
  for (const char* process_type : {"", "renderer", "gpu-process"}) {
    CefRefPtr<CefCommandLine> command_line = brelt_test::ParseCommandLine({"brelt", "--no-proxy-server=false"});
    app_->OnBeforeCommandLineProcessing(process_type, command_line);
    EXPECT_EQ(Argv(command_line),
              (std::vector<std::string>{"--allow-file-access-from-files=true", "--no-proxy-server=true"}))
        << process_type;
  }
}

// Only switches with a non-empty value reach the child, sorted by name.
// --multi-threaded-message-loop, --help and the empty --appdata= are dropped, as are the
// positional openweb and genversioninfo.
TEST_F(ClientAppSwitches, ChildGetsOnlyValuedSwitchesInNameOrder) {
  StartBrowserProcess({"/opt/brelt/brelt", "openweb", "--tarvserver=http://127.0.0.1:9", "--dir=/work/scene",
                       "--multi-threaded-message-loop", "--appdata=", "--help", "genversioninfo"});
  CefRefPtr<CefCommandLine> child = CefCommandLine::CreateCommandLine();
  app_->OnBeforeChildProcessLaunch(child);
  EXPECT_EQ(Argv(child), (std::vector<std::string>{"--allow-file-access-from-files=true", "--dir=/work/scene",
                                                   "--no-proxy-server=true", "--tarvserver=http://127.0.0.1:9"}));
  EXPECT_FALSE(child->HasArguments());
}

TEST_F(ClientAppSwitches, RendererExtensionIsToldTheChildCommandLine) {
  StartBrowserProcess({"/opt/brelt/brelt", "openweb", "--file=render.json", "--url=http://127.0.0.1:9/?a=b=c", "--h"});
  // Builds the same child line for the renderer extension: --h has no value and is dropped, while
  // a value containing "=" is kept whole.
  CefRefPtr<CefCommandLine> child = engine::ChildCommandLine(app_.get());
  // The extension's process takes the browser's program as its own.
  EXPECT_EQ(child->GetProgram().ToString(), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(Argv(child),
            (std::vector<std::string>{"--allow-file-access-from-files=true", "--file=render.json",
                                      "--no-proxy-server=true", "--url=http://127.0.0.1:9/?a=b=c"}));
}

}  // namespace
