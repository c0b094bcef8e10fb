// The update loop of the product with the real programs: a page of brelt
// asks RTUpdateCheck against the server's version.list and then updateRt;
// brelt fetches the files, installs the new updater, starts update and
// closes; update waits for brelt, installs the files, rewrites version.list,
// removes update.list and the download folder and starts the product.
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process_walk.h"
#include "services/md5.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/e2e/support/x_display.h"
#include "tests/support/http_test_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WaitUntil;
using brelt_test::WriteFile;

constexpr char kListPath[] = "/sites/default/files/tarvick/devlatest/version.list";

// A page that runs `script`, which reports each answer with report(what,
// data): a synchronous request, so that the report has left before the
// browser closes.
std::string ReportingPage(const std::string& script) {
  return "<!DOCTYPE html><html><body><script>"
         "var query = new URLSearchParams(location.search), server = query.get('s'), run = query.get('r') || '';"
         "function report(what, data) { var x = new XMLHttpRequest();"
         "  x.open('GET', server + '/report/' + run + what + '?d=' + encodeURIComponent(JSON.stringify(data)), false);"
         "  x.send(); }" +
         script + "</script></body></html>";
}

// `on_need` runs when the check finds an update.
std::string UpdatePage(const std::string& on_need) {
  return ReportingPage("brelt.RTUpdateCheck(function (check) { report('check', check);"
                       "  if (check.suc) { " + on_need + " } });");
}

// The answer to updateRt once the updater has started.
const char kLaunched[] = "{\"suc\":false,\"info\":\"download update file success!\"}";

const char kUpdateOnce[] = "brelt.updateRt(function (launch) { report('launch', launch); });";

class UpdateLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.SetDisplay(screen_.name());
    // update waits only for the programs of this tree; no terminal window.
    setenv("BRELT_PROCESS_WALK_FOLDER", root().c_str(), 1);
    setenv("BRELT_TERMINAL", "", 1);
  }
  void TearDown() override {
    unsetenv("BRELT_PROCESS_WALK_FOLDER");
    unsetenv("BRELT_TERMINAL");
    // The product that update started runs on its own; it is ours to end.
    std::ifstream started((fs::path(root()) / "Tarvick3D.started").string());
    for (long pid; started >> pid;) {
      kill(static_cast<pid_t>(pid), SIGKILL);
      started.ignore(1 << 16, '\n');
    }
  }

  std::string root() const { return run_.temp().path().string(); }
  std::string program() const { return run_.ProgramFolder(); }

  // Puts a release file on the server; answers its digest.
  std::string Release(const std::string& key, const std::string& bytes) {
    WriteFile(site_.path() / "release" / key, bytes);
    return Md5Hex(bytes);
  }

  // The decoded JSON of the report named `what`; empty when none came.
  std::string Report(const std::string& what) {
    WaitUntil([&] { return !Find(what).empty(); }, 60s, 50ms);
    return Find(what);
  }
  size_t Count(const std::string& what) {
    size_t count = 0;
    for (const auto& request : server_.Requests()) count += request.path == "/report/" + what;
    return count;
  }
  // Requests for the release file `key`.
  size_t Fetches(const std::string& key) {
    size_t count = 0;
    for (const auto& request : server_.Requests()) count += request.path == "/release/" + key;
    return count;
  }
  // Waits until no updater runs; then each has written its last line to the log.
  static bool UpdatersEnded() {
    return WaitUntil(
        [] {
          for (const auto& process : platform::SnapshotProcesses()) {
            if (process.name.rfind("update", 0) == 0) return false;  // also "update (deleted)", once replaced
          }
          return true;
        },
        60s, 50ms);
  }
  std::string Find(const std::string& what) {
    for (const auto& request : server_.Requests()) {
      if (request.path == "/report/" + what) return request.QueryValue("d");
    }
    return "";
  }

  size_t ProductStarts() const {
    std::ifstream started((fs::path(root()) / "Tarvick3D.started").string());
    size_t lines = 0;
    for (std::string line; std::getline(started, line);) ++lines;
    return lines;
  }
  // brelt closed after its update request, and the updater installed the
  // update, started the product for the `product_starts`th time and removed
  // the update files.
  void ExpectInstalled(size_t product_starts) {
    EXPECT_TRUE(run_.WaitForExit(30s).has_value()) << "brelt did not close";
    EXPECT_TRUE(WaitUntil([&] { return ProductStarts() == product_starts; }, 60s, 50ms))
        << ReadFile(fs::path(program()) / "appdata/update.log");
    EXPECT_TRUE(UpdatersEnded());
    EXPECT_FALSE(fs::exists(fs::path(program()) / "appdata/update.list"));
    EXPECT_FALSE(fs::exists(fs::path(program()) / "appdata/lastest"));
  }
  // The local version.list as the updater writes it, keys as they stand in the file.
  static std::string VersionListText(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text = "{\n    \"file\":\n    {\n";
    for (const auto& [key, digest] : files) {
      text += "        \"" + key + "\": \"" + digest + "\"" + (&key == &files.back().first ? "\n" : ",\n");
    }
    return text + "    }\n}\n";
  }

  // The server's release with `files` (key, bytes) and the list that names them.
  void PublishRelease(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string list;
    for (const auto& [key, bytes] : files) {
      list += (list.empty() ? "\"" : ", \"") + key + "\": \"" + Release(key, bytes) + "\"";
    }
    WriteFile(site_.path() / fs::path(kListPath).relative_path(),
              "{\"file\": {" + list + "}, \"downloadurl\": \"" + server_.Url("/release") + "\"}");
  }

  // `run` goes before the names of the page's reports, so that the reports
  // of several runs in one test stay apart.
  void StartPage(const std::string& on_need = kUpdateOnce, const std::string& run = "") {
    StartPageHtml(UpdatePage(on_need), run);
  }
  void StartPageHtml(const std::string& html, const std::string& run = "") {
    run_.AddProgramFile("web/index.html", html);
    run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url("") + "&r=" + run,
                "--tarvserver=" + server_.Url(""),
                "--remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort())});
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::TempFolder site_;
  HttpTestServer server_{site_.path().string()};
  BreltRun run_;
};

TEST_F(UpdateLoop, ThePageChecksAndUpdatesAndTheProductStartsUpdated) {
  const std::string updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", fs::path(program()) / "update");
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  WriteFile(fs::path(root()) / "data/a.txt", "old a");
  run_.AddProgramFile("version.list", "{\"file\": {\"data\\/a.txt\": \"" + Md5Hex("old a") +
                                          "\", \"brelt\\/update\": \"old\", \"kept.txt\": \"" + Md5Hex("k") + "\"}}");

  PublishRelease({{"data/a.txt", "new a"}, {"data/new folder/b c.txt", "b"}, {"brelt/update", updater},
                  {"kept.txt", "k"}});
  const std::string a = Md5Hex("new a"), b = Md5Hex("b"), u = Md5Hex(updater);
  StartPage();

  const std::string check = Report("check");
  EXPECT_NE(check.find("\"suc\":true,\"info\":\"need update!\",\"updatelist\":"), std::string::npos) << check;
  EXPECT_EQ(Report("launch"), kLaunched)
      << run_.StandardError();
  ASSERT_TRUE(run_.WaitForExit(30s).has_value()) << "brelt did not close";

  const fs::path started = fs::path(root()) / "Tarvick3D.started";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(started); }, 30s, 50ms))
      << ReadFile(fs::path(program()) / "appdata/update.log");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/a.txt"), "new a");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/new folder/b c.txt"), "b");
  EXPECT_EQ(ReadFile(fs::path(program()) / "update"), updater);
  EXPECT_FALSE(fs::exists(fs::path(program()) / "appdata/update.list"));
  EXPECT_FALSE(fs::exists(fs::path(program()) / "appdata/lastest"));
  // update rewrote version.list: the untouched entry first, then what it copied.
  EXPECT_EQ(ReadFile(fs::path(program()) / "version.list"),
            "{\n    \"file\":\n    {\n        \"kept.txt\": \"" + Md5Hex("k") +
                "\",\n        \"brelt\\/update\": \"" + u +
                "\",\n        \"data\\/a.txt\": \"" + a + "\",\n        \"data\\/new folder\\/b c.txt\": \"" + b +
                "\"\n    }\n}\n");
  const std::string log = ReadFile(fs::path(program()) / "appdata/update.log");
  EXPECT_NE(log.find("success!"), std::string::npos) << log;
  EXPECT_EQ(log.find("update failed"), std::string::npos) << log;
}

TEST_F(UpdateLoop, AnUpdaterThatCannotStartIsReportedAndBreltStays) {
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  PublishRelease({{"data/a.txt", "new a"}});
  StartPage();

  EXPECT_EQ(Report("launch"), "{\"suc\":false,\"info\":\"Start update.exe failed!\"}") << run_.StandardError();
  EXPECT_FALSE(run_.WaitForExit(2s).has_value()) << "brelt closed";
  EXPECT_EQ(ReadFile(fs::path(program()) / "appdata/lastest/data/a.txt"), "new a");
  EXPECT_NE(ReadFile(fs::path(program()) / "appdata/update.list").find("data\\/a.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(root()) / "data/a.txt"));
  EXPECT_FALSE(fs::exists(fs::path(root()) / "Tarvick3D.started"));
}

// Whether an update waits is looked at anew on every request: one page asks
// before its check has written update.list, after it, and again after the
// list has gone (here no updater can start, so brelt stays and the list with it).
TEST_F(UpdateLoop, EveryRequestSeesWhetherAnUpdateListIsThereNow) {
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  PublishRelease({{"data/a.txt", "new a"}});
  StartPageHtml(ReportingPage(
      "function untilGone() { brelt.updateRt(function (after) {"
      "  if (after.suc) report('after', after); else setTimeout(untilGone, 100); }); }"
      "brelt.updateRt(function (before) { report('before', before);"
      "  brelt.RTUpdateCheck(function (check) { report('check', check);"
      "    brelt.updateRt(function (launch) { report('launch', launch); untilGone(); }); }); });"));

  const std::string missing = "{\"suc\":true,\"info\":\"update.list not exist, don't need update!\"}";
  EXPECT_EQ(Report("before"), missing) << run_.StandardError();
  EXPECT_NE(Report("check").find("\"updatelist\":"), std::string::npos) << Report("check");
  EXPECT_EQ(Report("launch"), "{\"suc\":false,\"info\":\"Start update.exe failed!\"}") << run_.StandardError();
  // A request under way when the list goes writes it back: removed until
  // the page hears it is gone.
  EXPECT_TRUE(WaitUntil(
      [&] {
        fs::remove(fs::path(program()) / "appdata/update.list");
        return !Find("after").empty();
      },
      60s, 50ms));
  EXPECT_EQ(Report("after"), missing) << run_.StandardError();
}

// The installation's disk is full when the new updater is to replace the old
// one (the downloads go to an application-data folder elsewhere): the page
// hears why, nothing is started, and the old updater, version.list and the
// update list stay as they were, so that a later try can do it all again.
TEST_F(UpdateLoop, AFullInstallationDiskKeepsTheOldUpdaterAndStartsNothing) {
  const std::string old_updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  const std::string version_list = "{\"file\": {\"brelt\\/update\": \"old\"}}";
  // The program folder moves onto a disk of its own, mounted over it.
  const fs::path installed = run_.temp().path() / "installed";
  fs::copy(program(), installed, fs::copy_options::recursive);
  brelt_test::SmallDisk disk(128 << 20, 1000, program());
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  fs::copy(installed, program(), fs::copy_options::recursive);
  WriteFile(fs::path(program()) / "update", old_updater);
  fs::permissions(fs::path(program()) / "update", fs::perms::owner_all);
  run_.AddProgramFile("version.list", version_list);
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  PublishRelease({{"brelt/update", old_updater + "new"}});
  run_.AddProgramFile("web/index.html", UpdatePage(kUpdateOnce));
  const fs::path app_data = run_.temp().path() / "appdata";
  disk.Fill();

  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
              "--appdata=" + app_data.string()});

  const std::string failed = "{\"suc\":false,\"info\":\"update download failed: ";
  const std::string launch = Report("launch");
  EXPECT_EQ(launch.substr(0, failed.size()), failed) << launch << run_.StandardError();
  EXPECT_FALSE(run_.WaitForExit(2s).has_value()) << "brelt closed";
  EXPECT_EQ(ReadFile(fs::path(program()) / "update"), old_updater);
  EXPECT_EQ(ReadFile(fs::path(program()) / "version.list"), version_list);
  EXPECT_NE(ReadFile(app_data / "update.list").find("brelt\\/update"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(root()) / "Tarvick3D.started"));
}

// brelt started with its standard output closed (by a launcher that closes
// it): that number must not go to its display connection, where the line that
// a failed update download prints would break it and the window would hear
// the display no more. The page hears of the failure, and the window closes
// when asked to.
TEST_F(UpdateLoop, StartedWithoutStandardOutputAFailedDownloadLeavesTheWindowWorking) {
  PublishRelease({{"data/a.txt", "new a"}});
  fs::remove(site_.path() / "release/data/a.txt");
  run_.SetLauncher("exec \"$0\" \"$@\" >&-");
  StartPage("brelt.updateRt(function (launch) { report('launch', launch);"
            "  brelt.updateRt(function (again) { report('again', again); }); });");

  const std::string failed = "{\"suc\":false,\"info\":\"failList:";
  EXPECT_EQ(Report("launch").substr(0, failed.size()), failed) << run_.StandardError();
  EXPECT_EQ(Report("again").substr(0, failed.size()), failed) << run_.StandardError();
  brelt_test::XDisplay display(screen_.name());
  const unsigned long window = brelt_test::WaitForMainWindow(display, run_);
  ASSERT_NE(0u, window) << run_.StandardError();
  display.SendCloseRequest(window);
  EXPECT_EQ(std::optional<int>(0), run_.WaitForExit(30s)) << run_.StandardError();
}

// Two requests in one turn of the page (a double click on the update button).
// The first request's close of the browser waits until the page has its
// answer, so the second request, sent before, is always handled before the
// browser goes: it starts no second updater beside the first, and the page
// hears both answers.
TEST_F(UpdateLoop, ASecondRequestStartsNoSecondUpdater) {
  const std::string updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", fs::path(program()) / "update");
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  PublishRelease({{"data/a.txt", "new a"}, {"brelt/update", updater}});
  StartPage("brelt.updateRt(function (launch) { report('first', launch); });"
            "brelt.updateRt(function (launch) { report('second', launch); });");

  EXPECT_EQ(Report("first"), kLaunched) << run_.StandardError();
  EXPECT_EQ(Report("second"), kLaunched) << run_.StandardError();
  ASSERT_TRUE(run_.WaitForExit(30s).has_value()) << "brelt did not close";
  // Every updater was started before brelt ended; once none runs, each has
  // written its last line to the log.
  ASSERT_TRUE(UpdatersEnded());
  const std::string log = ReadFile(fs::path(program()) / "appdata/update.log");
  size_t ends = 0;
  for (size_t at = log.find("please enter any key"); at != std::string::npos; at = log.find("please enter", at + 1))
    ++ends;
  EXPECT_EQ(1u, ends) << log;
  EXPECT_EQ(log.find("update failed"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/a.txt"), "new a");
  EXPECT_EQ(1u, Count("first"));
  EXPECT_EQ(1u, Count("second"));
}

// The page is still busy in a script when brelt answers its request and closes
// the browser: both wait in the web process behind that script. The answer
// reaches the page's callback before the page goes, also when the page has
// no unload handler of its own (then WebKit needs not ask the page to close).
TEST_F(UpdateLoop, AnAnswerSentWhileThePageIsBusyIsHeardBeforeThePageCloses) {
  const std::string updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", fs::path(program()) / "update");
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  PublishRelease({{"data/a.txt", "new a"}});
  // The script returns only once the test lets it: after brelt has started
  // the updater, answered and asked the browser to close.
  StartPage("brelt.updateRt(function (launch) { report('launch', launch); });"
            "while (true) { var x = new XMLHttpRequest(); x.open('GET', server + '/go', false); x.send();"
            "  if (x.status == 200) break; }");

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(fs::path(program()) / "appdata/update.log"); }, 60s, 50ms))
      << run_.StandardError();
  // The answer and the close follow the updater's start at once; give them
  // time to be queued behind the busy script.
  std::this_thread::sleep_for(1s);
  WriteFile(site_.path() / "go", "go");

  EXPECT_EQ(Report("launch"), kLaunched)
      << run_.StandardError();
  ExpectInstalled(1);
}

// A page whose script never returns does not take the answer; the close waits
// for it a while only, and brelt ends so that the updater can go on.
TEST_F(UpdateLoop, APageThatNeverTakesTheAnswerIsClosedAllTheSame) {
  const std::string updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", fs::path(program()) / "update");
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  PublishRelease({{"data/a.txt", "new a"}});
  StartPage("brelt.updateRt(function (launch) { report('launch', launch); }); while (true) {}");

  ExpectInstalled(1);
  EXPECT_EQ(Find("launch"), "");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/a.txt"), "new a");
}

// A user's weeks: release 1 is installed; release 2 comes, but one of its
// files is missing on the server at first, so the first updateRt fails after
// fetching the others. Before brelt is started again, the server mends the
// release and turns its file data/x into a folder; the update goes through.
// The next start finds nothing to do. Then release 3 changes one file and
// adds another in a new folder: the check asks for exactly those two. After
// each install version.list names what is on disk, and nothing of the update
// is left over.
TEST_F(UpdateLoop, TwoReleasesInARowEachCheckAsksForWhatIsMissing) {
  const std::string updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", fs::path(program()) / "update");
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  WriteFile(fs::path(root()) / "data/a.txt", "a1");
  const std::string u = Md5Hex(updater);
  run_.AddProgramFile("version.list",
                      "{\"file\": {\"brelt\\/update\": \"" + u + "\", \"data\\/a.txt\": \"" + Md5Hex("a1") + "\"}}");
  const std::string failed = "{\"suc\":false,\"info\":\"failList:";
  const auto installed = [&](size_t product_starts) { ExpectInstalled(product_starts); };
  const auto version_list = VersionListText;

  // Release 2, one of its new files not yet on the server.
  PublishRelease({{"brelt/update", updater}, {"data/a.txt", "a2"}, {"data/x", "x"}, {"data/b.txt", "b2"}});
  fs::remove(site_.path() / "release/data/b.txt");
  StartPage(kUpdateOnce, "1");
  EXPECT_EQ(Report("1launch").substr(0, failed.size()), failed) << run_.StandardError();
  run_.Kill();
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/a.txt"), "a1");

  fs::remove(site_.path() / "release/data/x");
  PublishRelease({{"brelt/update", updater}, {"data/a.txt", "a2"}, {"data/x/y", "y"}, {"data/b.txt", "b2"}});
  StartPage(kUpdateOnce, "2");
  EXPECT_EQ(Report("2launch"), kLaunched)
      << run_.StandardError();
  installed(1);
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/a.txt"), "a2");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/x/y"), "y");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/b.txt"), "b2");
  EXPECT_EQ(ReadFile(fs::path(program()) / "version.list"),
            version_list({{"brelt\\/update", u},
                          {"data\\/a.txt", Md5Hex("a2")},
                          {"data\\/x\\/y", Md5Hex("y")},
                          {"data\\/b.txt", Md5Hex("b2")}}));
  EXPECT_EQ(0u, Fetches("brelt/update"));

  // Started again on release 2: nothing to do.
  StartPage(kUpdateOnce, "3");
  EXPECT_EQ(Report("3check"), "{\"suc\":false,\"info\":\"Don't need to update!\"}");
  run_.Kill();

  // Release 3: one file changed, one added in a new folder.
  const size_t a_fetches = Fetches("data/a.txt"), y_fetches = Fetches("data/x/y");
  PublishRelease({{"brelt/update", updater},
                  {"data/a.txt", "a2"},
                  {"data/x/y", "y"},
                  {"data/b.txt", "b3"},
                  {"data/c/c.txt", "c3"}});
  StartPage(kUpdateOnce, "4");
  const std::string check = Report("4check");
  EXPECT_NE(check.find("need update!"), std::string::npos) << check;
  EXPECT_EQ(check.find("a.txt"), std::string::npos) << check;
  EXPECT_EQ(Report("4launch"), kLaunched)
      << run_.StandardError();
  installed(2);
  EXPECT_EQ(a_fetches, Fetches("data/a.txt"));
  EXPECT_EQ(y_fetches, Fetches("data/x/y"));
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/b.txt"), "b3");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/c/c.txt"), "c3");
  EXPECT_EQ(ReadFile(fs::path(program()) / "version.list"),
            version_list({{"brelt\\/update", u},
                          {"data\\/a.txt", Md5Hex("a2")},
                          {"data\\/x\\/y", Md5Hex("y")},
                          {"data\\/b.txt", Md5Hex("b3")},
                          {"data\\/c\\/c.txt", Md5Hex("c3")}}));
  const std::string log = ReadFile(fs::path(program()) / "appdata/update.log");
  EXPECT_EQ(log.find("update failed"), std::string::npos) << log;
}

// A release turns the installed file data/x into a folder, and the next one
// brings the file back, byte for byte as it was. Each update goes through
// with the real brelt and update; version.list keeps no record of what the
// new shape ruled out, so the check of the third release asks for data/x.
TEST_F(UpdateLoop, AFileThatBecomesAFolderAndThenAFileAgainIsUpdatedEachTime) {
  const std::string updater = ReadFile(fs::path(BRELT_PROGRAM_DIR) / "update");
  fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", fs::path(program()) / "update");
  fs::copy_file(BRELT_STANDIN_TARVICK3D, fs::path(root()) / "Tarvick3D");
  WriteFile(fs::path(root()) / "data/x", "x1");
  WriteFile(fs::path(root()) / "data/a.txt", "a1");
  const std::string u = Md5Hex(updater), a = Md5Hex("a1"), x = Md5Hex("x1"), y = Md5Hex("y2");
  run_.AddProgramFile("version.list", "{\"file\": {\"brelt\\/update\": \"" + u + "\", \"data\\/x\": \"" + x +
                                          "\", \"data\\/a.txt\": \"" + a + "\"}}");

  PublishRelease({{"brelt/update", updater}, {"data/a.txt", "a1"}, {"data/x/y", "y2"}});
  StartPage(kUpdateOnce, "2");
  EXPECT_EQ(Report("2launch"), kLaunched) << run_.StandardError();
  ExpectInstalled(1);
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/x/y"), "y2");
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/a.txt"), "a1");
  EXPECT_EQ(ReadFile(fs::path(program()) / "version.list"),
            VersionListText({{"brelt\\/update", u}, {"data\\/a.txt", a}, {"data\\/x\\/y", y}}));

  fs::remove_all(site_.path() / "release/data/x");
  PublishRelease({{"brelt/update", updater}, {"data/a.txt", "a1"}, {"data/x", "x1"}});
  StartPage(kUpdateOnce, "3");
  const std::string check = Report("3check");
  EXPECT_NE(check.find("need update!"), std::string::npos) << check;
  EXPECT_NE(check.find(x), std::string::npos) << "data/x is asked for: " << check;
  EXPECT_EQ(check.find(a), std::string::npos) << check;
  EXPECT_EQ(Report("3launch"), kLaunched) << run_.StandardError();
  ExpectInstalled(2);
  ASSERT_TRUE(fs::is_regular_file(fs::path(root()) / "data/x"));
  EXPECT_EQ(ReadFile(fs::path(root()) / "data/x"), "x1");
  EXPECT_EQ(ReadFile(fs::path(program()) / "version.list"),
            VersionListText({{"brelt\\/update", u}, {"data\\/a.txt", a}, {"data\\/x", x}}));
  const std::string log = ReadFile(fs::path(program()) / "appdata/update.log");
  EXPECT_EQ(log.find("update failed"), std::string::npos) << log;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(root()) / "data")) {
    left.push_back(fs::relative(entry.path(), root()).string());
  }
  EXPECT_EQ(left.size(), 2u) << "data/a.txt and data/x, nothing beside them";
}

}  // namespace
