// The real brelt when WebKit's web process of its pages is killed while a
// task of the page waits for the server and a popup is open: brelt lives on,
// both windows go back to the start address, whose page has the native
// object at work in the new web process, and closing the windows ends brelt.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/e2e/support/x_display.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::WaitUntil;

class EndedRenderer : public ::testing::Test {
 protected:
  EndedRenderer() {
    run_.SetDisplay(screen_.name());
    // The upload packs its scene with the archiver beside the program.
    fs::copy_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", fs::path(run_.ProgramFolder()) / "7za");
    brelt_test::WriteFile(scene_ / "model.txt", "model");
  }

  size_t RequestsFor(const std::string& method, const std::string& path) const {
    size_t count = 0;
    for (const HttpRequest& request : server_.Requests()) count += request.method == method && request.path == path;
    return count;
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::XDisplay x_{screen_.name()};
  brelt_test::HttpTestServer server_;
  brelt_test::BreltRun run_;
  brelt_test::PageReports reports_{server_, run_};
  fs::path scene_ = run_.temp().path() / "scene";
};

TEST_F(EndedRenderer, BreltLivesOnAndTheStartPageWorksInBothWindowsWhileTheEndedTaskIsHeld) {
  // The upload's answer waits until the test lets it go.
  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  server_.Route("POST", "/up", [released](const HttpRequest&) {
    released.wait_for(60s);
    return HttpResponse::Text(200, "received");
  });
  server_.Route("GET", "/other", [](const HttpRequest&) { return HttpResponse::Html("<html>popup</html>"); });
  server_.Route("GET", "/start", [](const HttpRequest&) {
    // Each window reports under its own name: one address twice could come from the image cache.
    return HttpResponse::Html(brelt_test::Page(
        "brelt.saveToFile('after', function (r) { report('after-' + (window.name || 'main'), r); });"));
  });
  run_.AddProgramFile("web/index.html",
                      brelt_test::Page("window.open(server + '/other', 'p', 'width=400,height=300');"
                                       "brelt.upload('/up', 'scene', function (r) { report('up', r); });"));
  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""),
              "--url=" + server_.Url("/start?s=" + server_.Url("")), "--tarvserver=" + server_.Url(""),
              "--dir=" + scene_.string(), "--file=saved.json"});
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor("POST", "/up") == 1 && RequestsFor("GET", "/other") == 1; }, 60s,
                        20ms))
      << run_.StandardError();
  ASSERT_EQ(x_.WaitForWindows(run_.pid(), 2, 30s).size(), 2u) << run_.StandardError();

  // The popup shares its opener's web process: one end for both windows.
  const std::vector<pid_t> web_processes = run_.WebProcesses();
  ASSERT_FALSE(web_processes.empty()) << run_.Processes();
  for (pid_t web_process : web_processes) kill(web_process, SIGKILL);
  for (const std::string window : {"main", "p"})
    EXPECT_EQ(reports_.Get("after-" + window, 60s), "{\"suc\":true,\"info\":\"save dir to file is success .\"}");
  EXPECT_EQ(brelt_test::ReadFile(scene_ / "saved.json"), "after");
  let_go.set_value();

  for (unsigned long window : x_.WindowsOf(run_.pid())) x_.SendCloseRequest(window);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
  // The ended page's task went with its process: nobody was left to answer.
  EXPECT_EQ(reports_.Count("up"), 0u);
}

}  // namespace
