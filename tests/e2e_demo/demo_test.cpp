// The demo as a new user starts it, but without a person: scripts/demo.sh
// makes the sample site with the real 7za, starts the content server and
// brelt on a private display, the page runs every card by itself (the file
// chooser answered through its seam, links opened in a stand-in default
// browser), and every card of a function that this build has gives its
// success answer. Afterwards nothing of the demo runs any more.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e_support/brelt_run.h"
#include "tests/e2e_support/session_bus.h"
#include "tests/e2e_support/stand_in_browser.h"
#include "tests/e2e_support/virtual_screen.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

// The cards whose functions are built, and the state each must end in.
const char* const kSucceeding[] = {
    "brelt.KVCurl", "brelt.openLinkOtherBrowser", "brelt.chooseFile", "app.setMessageCallback",
    "app.sendMessage", "app.removeMessageCallback",
};
// Functions not built yet: their cards show the "not available" error.
const char* const kUnavailable[] = {
    "brelt.download", "brelt.isInCache", "brelt.updateCache", "brelt.delInvalidCache", "brelt.RTUpdateCheck",
    "brelt.upload", "brelt.multiFileUpload", "brelt.getRenderJson", "brelt.saveToFile", "brelt.readFromFile",
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Whether any process still runs with `text` in its command line.
bool SomeProcessMentions(const std::string& text) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream in((entry.path() / "cmdline").string(), std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Demo, EveryCardOfABuiltFunctionSucceedsAndNothingIsLeftRunning) {
  brelt_test::VirtualScreen screen;
  brelt_test::SessionBus bus;
  brelt_test::TempFolder folder;
  brelt_test::StandInBrowser browser;
  const std::string demo = folder / "demo run";  // a blank in every path of the demo
  const std::string build = fs::path(BRELT_PROGRAM_DIR).parent_path().parent_path().string();
  const std::string command =
      "cd " + Quoted(BRELT_SOURCE_DIR) + " && env DISPLAY=" + screen.name() +
      " DBUS_SESSION_BUS_ADDRESS=" + Quoted(bus.address()) +
      " BRELT_MESSAGE_BOX_LOG=" + Quoted(folder / "boxes.log") +
      " BRELT_FILE_DIALOG_ANSWERS=" + Quoted(demo + "/picture.png") +
      " SKIP_INSTALL=1 SKIP_BUILD=1 DEMO_AUTORUN=1 BUILD_DIR=" + Quoted(build) + " DEMO_DIR=" + Quoted(demo) +
      " bash scripts/demo.sh --remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort()) + " > " +
      Quoted(folder / "demo.out") + " 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = brelt_test::ReadFile(folder / "demo.out");
  EXPECT_EQ(0, status) << output;

  const std::string log = brelt_test::ReadFile(demo + "/server.log");
  ASSERT_NE(std::string::npos, log.find("\"path\":\"/demo-done\"")) << output;
  auto state_of = [&](const std::string& card) {
    const std::string key = "\"path\":\"/demo-result/" + card + "\",\"query\":\"state=";
    const size_t at = log.find(key);
    if (at == std::string::npos) return std::string("(no report)");
    const size_t start = at + key.size();
    return log.substr(start, log.find('"', start) - start);
  };
  for (const char* card : kSucceeding) EXPECT_EQ("ok", state_of(card)) << card;
  for (const char* card : kUnavailable) EXPECT_EQ("unavailable", state_of(card)) << card;
  EXPECT_EQ("skipped", state_of("brelt.updateRt"));  // it ends the demo: by hand only

  // What the cards did outside the page.
  EXPECT_NE(std::string::npos, log.find("\"path\":\"/hello.txt\"")) << "KVCurl fetched nothing";
  EXPECT_NE(std::string::npos, browser.Opened().find("/hello.html]")) << browser.Opened();
  EXPECT_FALSE(fs::exists(folder / "boxes.log")) << brelt_test::ReadFile(folder / "boxes.log");

  // The server and brelt have ended with the script.
  EXPECT_FALSE(SomeProcessMentions(demo));
}

}  // namespace
