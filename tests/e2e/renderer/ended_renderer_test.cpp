// The real brelt when WebKit's web process of its pages is killed while a
// task of the page waits for the server and a popup is open: brelt lives on,
// both windows go back to the start address, whose page has the native
// object at work in the new web process, and closing the windows ends brelt.
// And when the web process or brelt itself is killed while a child program
// (curl, the archiver) of a page's call runs: the child goes with it, and
// what it wrote into the temporary folder goes with the next call.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/e2e/support/x_display.h"
#include "tests/support/http_test_server.h"
#include "tests/support/processes_mentioning.h"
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

namespace {

// The output folders of child programs that lie in `folder`.
std::vector<std::string> ChildOutputFolders(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : brelt_test::NamesIn(folder))
    if (name.rfind("brelt-child-", 0) == 0) found.push_back(name);
  return found;
}

// The state letter of /proc/<pid>/stat ('T' for a stopped process), or 0
// when the process is gone.
char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Stops each process whose command line holds `text`; true when one of them
// stands stopped (not one that had ended in the meantime).
bool StopProcessesMentioning(const std::string& text) {
  bool stopped = false;
  for (pid_t pid : brelt_test::ProcessesMentioning(text)) {
    if (kill(pid, SIGSTOP) != 0) continue;
    brelt_test::WaitUntil([&] { return StateOf(pid) != 'R' && StateOf(pid) != 'S'; }, 5s, 1ms);
    stopped = stopped || StateOf(pid) == 'T';
  }
  return stopped;
}

}  // namespace

TEST_F(EndedRenderer, ChildProgramsGoWithTheirProcessAndTheNextCallClearsWhatTheyWrote) {
  fs::create_symlink(fs::canonical(fs::path(BRELT_PROGRAM_DIR) / "curl"), fs::path(run_.ProgramFolder()) / "curl");
  const fs::path temporary = run_.temp().path() / "tmp";
  fs::create_directories(temporary);
  run_.SetEnvironment("TMPDIR", temporary.string());
  // A scene that keeps the archiver at work long enough to be caught at it.
  std::string noise(16 << 20, '\0');
  std::mt19937 random(7);
  for (char& byte : noise) byte = static_cast<char>(random());
  brelt_test::WriteFile(scene_ / "noise.bin", noise);

  std::promise<void> let_go;
  std::shared_future<void> released = let_go.get_future().share();
  struct LetGo {
    ~LetGo() { promise.set_value(); }
    std::promise<void>& promise;
  } let_go_at_end{let_go};
  server_.Route("GET", "/held", [released](const HttpRequest&) {
    released.wait_for(60s);
    return HttpResponse::Text(200, "held");
  });
  server_.Route("GET", "/fast", [](const HttpRequest&) { return HttpResponse::Text(200, "fast"); });
  server_.Route("POST", "/up", [](const HttpRequest&) { return HttpResponse::Text(200, "received"); });
  // Each page in turn: the start page leads to the work page of the moment.
  const char kCurl[] = "function curl(path, f) { brelt.KVCurl(['-s', server + path], f); }";
  const std::vector<std::string> steps = {
      "curl('/held', function () {});",
      "curl('/fast', function (r) { report('fast-1', r);"
      "  (function up() { brelt.upload('/up', 'scene', function () { up(); }); })(); });",
      "curl('/fast', function (r) { report('fast-2', r); curl('/held', function () {}); });",
      "curl('/fast', function (r) { report('fast-3', r); });"};
  std::atomic<size_t> step{0};
  server_.Route("GET", "/start", [](const HttpRequest&) {
    return HttpResponse::Html("<html><script>location.replace('/work' + location.search);</script></html>");
  });
  server_.Route("GET", "/work", [&](const HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(kCurl + steps[step]));
  });
  const std::vector<std::string> arguments = {"openweb", "--url=" + server_.Url("/start?s=" + server_.Url("")),
                                              "--tarvserver=" + server_.Url(""), "--dir=" + scene_.string()};
  const std::string fast_answer = "{\"suc\":true,\"info\":\"fast\"}";
  const std::string held_curl = server_.Url("/held");
  const std::string archive = (scene_ / "kvx_scene.zip").string();
  // Whether none of `left` is there any more.
  auto gone = [&](const std::vector<std::string>& left) {
    return WaitUntil([&] {
      for (const std::string& name : left) if (fs::exists(fs::symlink_status(temporary / name))) return false;
      return true;
    }, 30s, 20ms);
  };
  run_.Start(arguments);

  // The web process ends while curl waits for the server.
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor("GET", "/held") == 1; }, 60s, 20ms)) << run_.StandardError();
  std::vector<std::string> left = ChildOutputFolders(temporary);
  ASSERT_EQ(left.size(), 1u);
  step = 1;
  for (pid_t web_process : run_.WebProcesses()) kill(web_process, SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return brelt_test::ProcessesMentioning(held_curl).empty(); }, 30s, 20ms));
  EXPECT_EQ(reports_.Get("fast-1", 60s), fast_answer);
  EXPECT_TRUE(gone(left)) << testing::PrintToString(left);

  // It ends while the archiver packs the scene for an upload (stopped there).
  ASSERT_TRUE(WaitUntil([&] { return StopProcessesMentioning(archive); }, 60s, 1ms)) << run_.StandardError();
  left = ChildOutputFolders(temporary);
  step = 2;
  for (pid_t web_process : run_.WebProcesses()) kill(web_process, SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return brelt_test::ProcessesMentioning(archive).empty(); }, 30s, 20ms));
  EXPECT_EQ(reports_.Get("fast-2", 60s), fast_answer);
  EXPECT_TRUE(gone(left)) << testing::PrintToString(left);

  // brelt itself is killed while curl waits: the web process and curl end
  // by themselves, and the next run clears what they left.
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor("GET", "/held") == 2; }, 60s, 20ms)) << run_.StandardError();
  step = 3;
  kill(run_.pid(), SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return brelt_test::ProcessesMentioning(held_curl).empty(); }, 60s, 20ms));
  run_.Kill();
  run_.Start(arguments);
  EXPECT_EQ(reports_.Get("fast-3", 60s), fast_answer);
  EXPECT_TRUE(WaitUntil([&] { return ChildOutputFolders(temporary).empty(); }, 30s, 20ms))
      << testing::PrintToString(ChildOutputFolders(temporary));
}
