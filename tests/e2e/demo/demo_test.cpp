// The demo as a new user starts it, but without a person: scripts/demo.sh
// makes the sample site with the real 7za, starts the content server and
// brelt on a private display, the page runs every card by itself (the file
// chooser answered through its seam, links opened in a stand-in default
// browser), and every card gives its success answer. Afterwards, and after
// a click on the window's close button, nothing of the demo runs any more.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/support/x_display.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/session_bus.h"
#include "tests/e2e/support/stand_in_browser.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/child_program.h"
#include "tests/support/processes_mentioning.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every card of the demo page but the update's, which ends the demo.
const char* const kCards[] = {
    "brelt.download", "brelt.isInCache", "brelt.updateCache", "brelt.delInvalidCache", "brelt.RTUpdateCheck",
    "brelt.upload", "brelt.multiFileUpload", "brelt.getRenderJson", "brelt.saveToFile", "brelt.readFromFile",
    "brelt.KVCurl", "brelt.openLinkOtherBrowser", "brelt.chooseFile", "app.setMessageCallback", "app.sendMessage",
    "app.removeMessageCallback",
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A process that runs with `text` in its command line; 0 when there is none.
pid_t ProcessMentioning(const std::string& text) {
  const std::vector<pid_t> found = brelt_test::ProcessesMentioning(text);
  return found.empty() ? 0 : found.front();
}

bool SomeProcessMentions(const std::string& text) { return ProcessMentioning(text) != 0; }

// One run of scripts/demo.sh on a private display and session bus, with a
// stand-in default browser, the file dialog answered with the sample picture
// and message boxes recorded.
class Demo : public ::testing::Test {
 protected:
  // The shell command that runs the demo; `autorun`: the page runs every card.
  // `relative`: DEMO_DIR names the demo folder relative to the folder the
  // script is started in, as a user may type it.
  std::string Command(bool autorun, bool relative = false) const {
    const std::string build = fs::path(BRELT_PROGRAM_DIR).parent_path().parent_path().string();
    const std::string demo_dir = relative ? fs::path(demo_).filename().string() : demo_;
    const std::string start_folder = relative ? folder_.path().string() : BRELT_SOURCE_DIR;
    return "cd " + Quoted(start_folder) + " && exec env DISPLAY=" + screen_.name() +
           " DBUS_SESSION_BUS_ADDRESS=" + Quoted(bus_.address()) +
           " BRELT_MESSAGE_BOX_LOG=" + Quoted(folder_ / "boxes.log") +
           " BRELT_FILE_DIALOG_ANSWERS=" + Quoted(demo_ + "/picture.png") + " SKIP_INSTALL=1 SKIP_BUILD=1" +
           " DEMO_AUTORUN=" + (autorun ? "1" : "0") + " BUILD_DIR=" + Quoted(build) + " DEMO_DIR=" + Quoted(demo_dir) +
           " bash " + Quoted(std::string(BRELT_SOURCE_DIR) + "/scripts/demo.sh") +
           " --remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort()) +
           " > " + Quoted(folder_ / "demo.out") + " 2>&1";
  }
  std::string ServerLog() const {
    return fs::exists(demo_ + "/server.log") ? brelt_test::ReadFile(demo_ + "/server.log") : "";
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::SessionBus bus_;
  brelt_test::TempFolder folder_;
  brelt_test::StandInBrowser browser_;
  const std::string demo_ = folder_ / "demo run";  // a blank in every path of the demo
};

// The demo folder is named relative to the folder the script starts in.
TEST_F(Demo, EveryCardSucceedsAndNothingIsLeftRunning) {
  const int status = std::system(Command(true, true).c_str());
  const std::string output = brelt_test::ReadFile(folder_ / "demo.out");
  EXPECT_EQ(0, status) << output;

  const std::string log = ServerLog();
  ASSERT_NE(std::string::npos, log.find("\"path\":\"/demo-done\"")) << output;
  auto state_of = [&](const std::string& card) {
    const std::string key = "\"path\":\"/demo-result/" + card + "\",\"query\":\"state=";
    const size_t at = log.find(key);
    if (at == std::string::npos) return std::string("(no report)");
    const size_t start = at + key.size();
    return log.substr(start, log.find('"', start) - start);
  };
  for (const char* card : kCards) EXPECT_EQ("ok", state_of(card)) << card;
  EXPECT_EQ("skipped", state_of("brelt.updateRt"));  // it ends the demo: by hand only

  // What the cards did outside the page.
  size_t uploads = 0;
  for (size_t at = log.find("\"method\":\"POST\",\"path\":\"/upload\""); at != std::string::npos;
       at = log.find("\"method\":\"POST\",\"path\":\"/upload\"", at + 1)) {
    ++uploads;
  }
  EXPECT_EQ(2u, uploads);  // the scene and the multi-file upload
  size_t models = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(demo_ + "/work")) {
    models += entry.path().extension() == ".sh3d" || entry.path().extension() == ".sh3f";
  }
  EXPECT_EQ(6u, models);  // two rooms, two pieces of furniture, two apartments
  EXPECT_NE(std::string::npos, log.find("\"path\":\"/hello.txt\"")) << "KVCurl fetched nothing";
  // brelt starts the browser and goes on; the browser may write its record
  // after the demo has ended.
  const std::string opened = browser_.WaitForOpened();
  EXPECT_NE(std::string::npos, opened.find("/hello.html]")) << opened;
  EXPECT_FALSE(fs::exists(folder_ / "boxes.log")) << brelt_test::ReadFile(folder_ / "boxes.log");

  // The server and brelt have ended with the script.
  EXPECT_FALSE(SomeProcessMentions(demo_));
}

// As a user ends the demo: the window's close button ends brelt, and the
// script then stops the server.
TEST_F(Demo, ClosingTheWindowStopsTheServerAndLeavesNothingRunning) {
  brelt_test::ChildOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", Command(false)};
  brelt_test::ChildProgram script(options);
  // The page has loaded when it asked the server for the catalogue.
  brelt_test::WaitUntil([&] { return ServerLog().find("/demo/catalogue.js") != std::string::npos; }, 120s, 200ms);
  ASSERT_NE(std::string::npos, ServerLog().find("/demo/catalogue.js")) << brelt_test::ReadFile(folder_ / "demo.out");
  const pid_t brelt = ProcessMentioning(demo_ + "/root/brelt/brelt");
  ASSERT_GT(brelt, 0);
  brelt_test::XDisplay display(screen_.name());
  const std::vector<unsigned long> windows = display.WaitForWindows(brelt, 1, 30s);
  ASSERT_EQ(1u, windows.size());

  display.SendCloseRequest(windows[0]);
  const bool ended = brelt_test::WaitUntil([&] { return script.HasExited(); }, 60s, 100ms);
  if (!ended) script.Stop();
  EXPECT_TRUE(ended) << brelt_test::ReadFile(folder_ / "demo.out");
  EXPECT_FALSE(SomeProcessMentions(demo_));
}

}  // namespace
