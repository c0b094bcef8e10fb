// brelt.RTUpdateCheck against the loopback test server: its argument texts,
// the address it asks, every outcome with what update.list and the local
// version.list hold afterwards, the answer's "updatelist" byte for byte, a
// list that cannot be written, a file-system error, two checks at once, and
// the partial files of checks killed in other processes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "engine/common/command_line.h"
#include "platform/message_box.h"
#include "services/app_paths.h"
#include "services/curl_service.h"
#include "services/native/check_rt_update_task.h"
#include "services/update_lists.h"
#include "tests/support/held_answers.h"
#include "tests/support/partial_downloads.h"
#include "tests/support/small_disk.h"
#include "tests/support/renderer/renderer_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

// The same path serves as the file below the test server's "site" folder, the route that tests
// replace, and the tail of the address that VersionListUrl builds.
constexpr char kListPath[] = "/sites/default/files/tarvick/devlatest/version.list";

// Holds one answer as read back from the page. keys is the JSON of Object.keys, so a test checks
// both which fields came and their order.
struct Answer {
  bool suc = false;
  std::string info;
  bool has_update_list = false;
  std::string update_list;
  std::string keys;
};

class RTUpdateCheck : public brelt_test::RendererTest {
 protected:
  // temp_ is declared before server_ and is built first, so the server's "site" folder below it
  // exists as a path when the server starts.
  RTUpdateCheck() : server_((temp_.path() / "site").string()) {}

  void SetUp() override {
    RendererTest::SetUp();
    // tarvserver points every check at the loopback server, and appdata sets the folder that holds
    // update.list.
    UseSwitches({"--tarvserver=" + server_.Url(""), "--appdata=" + appdata_.string()});
    AppPaths::SetRoot((program_ / "brelt").string());
    fs::create_directories(program_);
    // The page is opened at the same start address that UseSwitches puts into --url.
    page_ = OpenPage(std::string(brelt_test::kStartOrigin) + "/start/index.html");
    page_->Run("var answers = [];");
  }

  // Replaces the whole global command line, so any switch not passed here is gone afterwards.
  // --url is always the first switch after the program name.
  static void UseSwitches(const std::vector<std::string>& switches) {
    std::vector<std::string> argv{"brelt", std::string("--url=") + brelt_test::kStartOrigin + "/start/index.html"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(argv);
    engine::SetGlobalCommandLine(command_line);
  }

  // relative_path drops the leading slash, because joining an absolute path would replace the
  // "site" folder instead of going below it.
  void ServerList(const std::string& text) { WriteFile(temp_.path() / "site" / fs::path(kListPath).relative_path(), text); }
  void LocalList(const std::string& text) { WriteFile((program_ / "version.list").string(), text); }

  // Starts `count` checks and waits for their answers.
  std::vector<Answer> Check(int count = 1) {
    // Counting first skips the answers of earlier checks, so a second call to Check returns only
    // its own answers.
    const int before = std::stoi(page_->Json("answers.length"));
    for (int i = 0; i < count; ++i) page_->Run("brelt.RTUpdateCheck(function (r) { answers.push(r); });");
    const std::string expected = std::to_string(before + count);
    EXPECT_TRUE(brelt_test::PumpUntil([&] { return page_->Json("answers.length") == expected; }, std::chrono::seconds(20)));
    std::vector<Answer> answers;
    for (int i = before; i < before + count; ++i) {
      const std::string r = "answers[" + std::to_string(i) + "]";
      Answer answer;
      answer.suc = page_->Run(r + ".suc")->GetBoolValue();
      answer.info = page_->Run(r + ".info")->GetStringValue().ToString();
      // The "in" test tells an absent updatelist from an empty one, and update_list is read only
      // when the field is there.
      answer.has_update_list = page_->Run("'updatelist' in " + r)->GetBoolValue();
      if (answer.has_update_list) answer.update_list = page_->Run(r + ".updatelist")->GetStringValue().ToString();
      answer.keys = page_->Json("Object.keys(" + r + ")");
      answers.push_back(answer);
    }
    return answers;
  }

  brelt_test::TempFolder temp_;
  HttpTestServer server_;
  platform::ScopedMessageBoxRecorder boxes_;
  // Both paths use temp_, which is declared earlier, so it is built before these initializers run.
  const fs::path program_ = fs::path(temp_.path().string()) / "brelt";
  const fs::path appdata_ = fs::path(temp_.path().string()) / "data";
  const fs::path update_list_ = appdata_ / "update.list";
  std::unique_ptr<brelt_test::StandalonePage> page_;
};

TEST_F(RTUpdateCheck, ArgumentTexts) {
  EXPECT_EQ(page_->Throws("brelt.RTUpdateCheck()"), "arguments is null!");
  EXPECT_EQ(page_->Throws("brelt.RTUpdateCheck(5, function () {})"), "argument is not a function!");
  // A second argument is ignored: the call returns undefined, and the callback is still answered
  // once.
  EXPECT_EQ(page_->Json("typeof brelt.RTUpdateCheck(function (r) { answers.push(r); }, 'more')"), "\"undefined\"");
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return page_->Json("answers.length") == "1"; }));
}

TEST_F(RTUpdateCheck, EveryOutcomeWithWhatTheListsHoldAfterwards) {
  const std::string earlier = "an update.list of an earlier check";
  struct Case {
    const char* name;
    const char* server;  // nullptr: the server answers 404
    const char* local;   // nullptr: no local version.list
    bool suc;
    const char* info;
    const char* written;  // nullptr: update.list stays as it was
    bool local_remains;
  } cases[] = {
      {"download failed", nullptr, "{\"file\": {}}", false, "download update.list failed!", nullptr, true},
      {"no local list", "{\"x\": \"1\", \"file\": {\"a\": \"1\"}, \"downloadurl\": \"http://h/r\"}", nullptr, true,
       "update all!",
       "{\n    \"x\": \"1\",\n    \"file\":\n    {\n        \"a\": \"1\"\n    },\n"
       "    \"downloadurl\": \"http:\\/\\/h\\/r\"\n}\n",
       false},
      {"local without file", "{\"file\": {\"a\": \"1\"}}", "{\"downloadurl\": \"x\"}", true, "update all!",
       "{\n    \"file\":\n    {\n        \"a\": \"1\"\n    }\n}\n", false},
      {"local not JSON", "{\"file\": {\"a\": \"1\"}}", "{not json", true, "update all!",
       "{\n    \"file\":\n    {\n        \"a\": \"1\"\n    }\n}\n", false},
      {"server not JSON, no local", "<html>error page</html>", nullptr, true, "update all!", "{\n}\n", false},
      {"server without downloadurl", "{\"file\": {\"a\": \"2\"}}", "{\"file\": {\"a\": \"1\"}}", false,
       "Format of the download file  is error, don't need update!", nullptr, true},
      {"changed", "{\"file\": {\"a\": \"1\", \"b\": \"2\"}, \"downloadurl\": \"http://h/r\", \"y\": \"z\"}",
       "{\"file\": {\"a\": \"1\", \"b\": \"3\", \"c\": \"4\"}}", true, "need update!",
       "{\n    \"file\":\n    {\n        \"b\": \"2\"\n    },\n    \"downloadurl\": \"http:\\/\\/h\\/r\"\n}\n", true},
      {"dotted keys, case", "{\"file\": {\"brelt/update\": \"AB\", \"x.y/z.w\": \"1\"}, \"downloadurl\": \"u\"}",
       "{\"file\": {\"brelt/update\": \"ab\", \"X.y/z.w\": \"1\"}}", true, "need update!",
       "{\n    \"file\":\n    {\n        \"brelt\\/update\": \"AB\",\n        \"x.y\\/z.w\": \"1\"\n    },\n"
       "    \"downloadurl\": \"u\"\n}\n",
       true},
      {"local file empty", "{\"file\": {\"a\": \"1\"}, \"downloadurl\": \"u\"}", "{\"file\": \"\"}", true,
       "need update!", "{\n    \"file\":\n    {\n        \"a\": \"1\"\n    },\n    \"downloadurl\": \"u\"\n}\n", true},
      {"nothing changed", "{\"file\": {\"a\": \"1\"}, \"downloadurl\": \"u\"}", "{\"file\": {\"a\": \"1\"}}", false,
       "Don't need to update!", nullptr, true},
      {"server file empty", "{\"file\": {}, \"downloadurl\": \"u\"}", "{\"file\": {\"a\": \"1\"}}", false,
       "Don't need to update!", nullptr, true},
  };
  // Each case rebuilds the server list, the local version.list and update.list, so no case sees
  // what an earlier one wrote.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the "site" folder the server has no list to send, which gives the 404 that a null
    // server field stands for.
    fs::remove_all(temp_.path().string() + "/site");
    if (c.server) ServerList(c.server);
    fs::remove(program_ / "version.list");
    if (c.local) LocalList(c.local);
    WriteFile(update_list_.string(), earlier);

    const Answer answer = Check()[0];
    EXPECT_EQ(answer.suc, c.suc);
    EXPECT_EQ(answer.info, c.info);
    // A case that writes nothing must leave the earlier update.list byte for byte.
    EXPECT_EQ(ReadFile(update_list_.string()), c.written ? c.written : earlier);
    EXPECT_EQ(answer.has_update_list, c.written != nullptr);
    EXPECT_EQ(answer.keys, c.written ? "[\"suc\",\"info\",\"updatelist\"]" : "[\"suc\",\"info\"]");
    EXPECT_EQ(answer.update_list, c.written ? c.written : "");
    EXPECT_EQ(fs::exists(program_ / "version.list"), c.local_remains);
  }
  // Only the "local not JSON" and "server not JSON, no local" cases bring up a box.
  EXPECT_EQ(boxes_.Records().size(), 2u);  // the two lists that are not JSON
}

TEST_F(RTUpdateCheck, EachCheckAsksTheServerListWithAFreshQuery) {
  ServerList("{\"file\": {}}");
  LocalList("{\"file\": {}}");
  Check(2);
  // The query must be a lowercase version-4 UUID, and the two checks must send different ones.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  ASSERT_EQ(server_.Requests().size(), 2u);
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.path, kListPath);
    EXPECT_TRUE(std::regex_match(request.query, uuid)) << request.query;
  }
  EXPECT_NE(server_.Requests()[0].query, server_.Requests()[1].query);

  // An empty tarvserver leaves an address that starts with the list path itself. With no switch at
  // all, the built-in host goes in front of it.
  UseSwitches({"--tarvserver="});
  EXPECT_EQ(CheckRtUpdateTask::VersionListUrl().rfind(std::string(kListPath) + "?", 0), 0u);
  UseSwitches({});
  EXPECT_EQ(CheckRtUpdateTask::VersionListUrl().rfind(std::string("http://www.kovra.com") + kListPath + "?", 0), 0u);
}

TEST_F(RTUpdateCheck, AListThatCannotBeWrittenIsReported) {
  ServerList("{\"file\": {\"a\": \"1\"}, \"downloadurl\": \"u\"}");
  // A non-empty folder sits at update.list's name, so no file can take that name. The folder must
  // survive the failed write.
  fs::create_directories(update_list_ / "in-the-way");
  const Answer answer = Check()[0];
  EXPECT_FALSE(answer.suc);
  EXPECT_EQ(answer.info.rfind("write update.list failed: ", 0), 0u) << answer.info;
  EXPECT_FALSE(answer.has_update_list);
  EXPECT_TRUE(fs::is_directory(update_list_ / "in-the-way"));
}

// An application-data folder on a disk that is really full: the check fails
// and says so, the lists of the earlier check stay whole and no partial file
// stays; once space is free the next check writes the new list.
TEST_F(RTUpdateCheck, AFullDiskFailsTheCheckAndKeepsTheEarlierLists) {
  fs::create_directories(appdata_);
  brelt_test::SmallDisk disk(256 * 1024, 100, appdata_);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  // The list is over 5,000 bytes, so it is written only after disk.Free.
  const std::string server_list = "{\"file\": {\"a\": \"" + std::string(5000, '1') + "\"}, \"downloadurl\": \"u\"}";
  ServerList(server_list);
  WriteFile(update_list_.string(), "earlier");
  WriteFile((appdata_ / "version.list").string(), "earlier server list");
  disk.Fill();

  const Answer failed = Check()[0];
  EXPECT_FALSE(failed.suc);
  EXPECT_EQ(failed.info, "download update.list failed!");
  EXPECT_FALSE(failed.has_update_list);
  EXPECT_EQ(ReadFile(update_list_.string()), "earlier");
  EXPECT_EQ(ReadFile((appdata_ / "version.list").string()), "earlier server list");
  // ".filler" is what Fill left. No partial download sits beside the two earlier lists.
  EXPECT_EQ(brelt_test::NamesIn(appdata_), (std::vector<std::string>{".filler", "update.list", "version.list"}));

  disk.Free();
  const Answer checked = Check()[0];
  EXPECT_TRUE(checked.suc);
  EXPECT_EQ(checked.info, "update all!");
  EXPECT_EQ(ReadFile((appdata_ / "version.list").string()), server_list);
  EXPECT_EQ(ReadFile(update_list_.string()), checked.update_list);
  // After Free the filler is gone, and the new lists are the only names left.
  EXPECT_EQ(brelt_test::NamesIn(appdata_), (std::vector<std::string>{"update.list", "version.list"}));
}

TEST_F(RTUpdateCheck, AFileSystemErrorOnTheLocalListIsAnsweredWithIt) {
  ServerList("{\"file\": {\"a\": \"1\"}, \"downloadurl\": \"u\"}");
  // The relative target names the link itself, so resolving it loops. The error text, which
  // mentions symbolic links, comes back as info.
  fs::create_symlink("version.list", program_ / "version.list");  // a loop: its state cannot be read
  WriteFile(update_list_.string(), "earlier");
  const Answer answer = Check()[0];
  EXPECT_FALSE(answer.suc);
  EXPECT_NE(answer.info.find("symbolic links"), std::string::npos) << answer.info;
  EXPECT_EQ(ReadFile(update_list_.string()), "earlier");
}

// A server list longer than any release needs is broken off as it arrives,
// whether its length was announced or not, rather than stored and then read
// whole several times over; the earlier list stays.
TEST_F(RTUpdateCheck, AServerListLongerThanAnyReleaseNeedsIsBrokenOff) {
  const std::string head = "{\"file\": {\"a\": \"1\"}, \"downloadurl\": \"u\", \"pad\": \"";
  // head plus the run of 'p' plus the closing two characters gives kLongestVersionList + 1 bytes,
  // exactly one over the limit, sent with its length.
  const std::string announced = head + std::string(kLongestVersionList - head.size() - 1, 'p') + "\"}";
  WriteFile(update_list_.string(), "earlier");
  for (const bool with_length : {true, false}) {
    server_.Route("GET", kListPath, [&](const brelt_test::HttpRequest&) {
      if (with_length) return HttpResponse::Text(200, announced);
      HttpResponse response = HttpResponse::Text(200, head);
      // head.size() plus fill_bytes is again kLongestVersionList + 1 bytes, here sent without a
      // length.
      response.fill_bytes = kLongestVersionList + 1 - head.size();
      return response;
    });
    // The whole printed line is compared exactly, and each of the two runs must print it once.
    testing::internal::CaptureStdout();  // the failed download prints its code
    const Answer answer = Check()[0];
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "42:download file failed!\n");
    EXPECT_FALSE(answer.suc) << with_length;
    EXPECT_EQ(answer.info, "download update.list failed!") << with_length;
  }
  // Neither broken-off download may replace the earlier list.
  EXPECT_EQ(ReadFile(update_list_.string()), "earlier");
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST_F(RTUpdateCheck, TwoChecksAtOnceRunOneAfterTheOther) {
  LocalList("{\"file\": {\"a\": \"1\"}}");
  // serving counts requests in progress, and most keeps its peak. The 300 ms sleep makes any
  // overlap show, so a peak of 1 means the checks never overlapped.
  std::atomic<int> serving{0}, most{0};
  server_.Route("GET", kListPath, [&](const brelt_test::HttpRequest&) {
    most = std::max(most.load(), ++serving);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    --serving;
    return HttpResponse::Text(200, "{\"file\": {\"a\": \"2\"}, \"downloadurl\": \"u\"}");
  });
  const std::vector<Answer> answers = Check(2);
  EXPECT_EQ(most.load(), 1);
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.info, "need update!");
    // Both answers must carry the list that ended up in update.list.
    EXPECT_EQ(answer.update_list, ReadFile(update_list_.string()));
  }
}

// A check killed while it downloads leaves its partial file in the app-data
// folder; the next check removes it, but not that of a check that another
// process is still running. The two others download as a check does, in
// child processes, from routes that hold their answers back.
TEST_F(RTUpdateCheck, TheNextCheckRemovesThePartialFileOfAKilledCheckButNotOfALiveOne) {
  LocalList("{\"file\": {\"a\": \"1\"}}");
  ServerList("{\"file\": {\"a\": \"1\"}, \"downloadurl\": \"u\"}");
  brelt_test::HeldAnswers held;
  // A check's download from the route `name`, whose answer is held back.
  const auto check_download = [&](const std::string& name) {
    server_.Route("GET", "/" + name, held.Held(name, HttpResponse::Text(200, "{}")));
    return std::function<bool()>([this, name] {
      return CurlService().Download(appdata_, VersionListName(), server_.Url("/" + name), nullptr, kLongestVersionList);
    });
  };
  // The live child stays inside its download, because its answer is held.
  const pid_t live = brelt_test::StartDownloadInAChild(appdata_, check_download("live"));
  ASSERT_GT(live, 0);
  const std::vector<std::string> live_partial = brelt_test::PartialFilesBelow(appdata_);
  // The killed child leaves its partial file behind, so two partial files now exist.
  ASSERT_TRUE(brelt_test::KillDownloadInAChild(appdata_, check_download("killed")));
  ASSERT_EQ(brelt_test::PartialFilesBelow(appdata_).size(), 2u);

  // The local and server lists match, so nothing needs updating. The check must still remove the
  // killed child's partial file and keep the live one's.
  EXPECT_EQ(Check()[0].info, "Don't need to update!");
  EXPECT_EQ(brelt_test::PartialFilesBelow(appdata_), live_partial);

  // Once released, the live child finishes, exits with 0 and leaves no partial file behind.
  held.LetGo("live");
  int status = 0;
  waitpid(live, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(brelt_test::PartialFilesBelow(appdata_).empty());
}

}  // namespace
