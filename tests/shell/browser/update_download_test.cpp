// The browser's update download against the loopback test server: the
// outcomes, the updater installed at once with its run bit, the local
// version.list and update.list rewritten, the failure list, and the files
// that are refused (wrong digest, a name that leads out of its folder), and
// the partial files of runs killed in other processes.
#include "shell/browser/update_download.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>

#include "platform/message_box.h"
#include "services/md5.h"
#include "tests/support/held_answers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/partial_downloads.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

class UpdateDownloadTest : public ::testing::Test {
 protected:
  UpdateDownloadTest() : server_((temp_.path() / "site").string()) {
    fs::create_directories(program_ / "appdata");
    WriteFile((program_ / "update").string(), "old updater");
    fs::permissions(program_ / "update", fs::perms(0755));
  }

  // Puts a file on the server and answers its list line ("key": "digest").
  std::string Serve(const std::string& key, const std::string& bytes) {
    WriteFile(temp_.path() / "site/release" / key, bytes);
    return "\"" + key + "\": \"" + Md5Hex(bytes) + "\"";
  }
  void WriteUpdateList(const std::string& files, const std::string& more = "") {
    WriteFile(list_.string(), "{\"first\": \"kept\", \"file\": {" + files + "}, \"downloadurl\": \"" +
                                  server_.Url("/release") + "\"" + more + "}");
  }
  UpdateDownloadResult Run() {
    testing::internal::CaptureStdout();  // what failed downloads print
    UpdateDownloadResult result = DownloadUpdate({program_, list_});
    testing::internal::GetCapturedStdout();
    return result;
  }

  brelt_test::TempFolder temp_;
  HttpTestServer server_;
  platform::ScopedMessageBoxRecorder boxes_;
  const fs::path program_ = fs::path(temp_.path().string()) / "brelt";
  const fs::path list_ = program_ / "appdata/update.list";
  const fs::path lastest_ = program_ / "appdata/lastest";
};

TEST_F(UpdateDownloadTest, NothingToInstallOrAListWithoutItsMembers) {
  struct Case {
    const char* list;  // nullptr: no update.list
    bool flag;
    const char* text;
  } cases[] = {
      {nullptr, true, "update.list not exist, don't need update!"},
      {"{}", true, "update.list is null, don't need update!"},
      {"", true, "update.list is null, don't need update!"},
      {"{\"file\": {\"a\"", true, "update.list is null, don't need update!"},
      {"{\"file\": {\"a\": \"1\"}}", false, "Format of the update.list is error!"},
      {"{\"downloadurl\": \"http://h\"}", false, "Format of the update.list is error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "none");
    fs::remove(list_);
    if (c.list) WriteFile(list_.string(), c.list);
    const UpdateDownloadResult result = Run();
    EXPECT_EQ(result.flag, c.flag);
    EXPECT_EQ(result.text, c.text);
    EXPECT_FALSE(result.start_updater);
    EXPECT_EQ(fs::exists(list_) ? ReadFile(list_.string()) : "none", c.list ? c.list : "none");
  }
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(boxes_.Records().size(), 2u);  // the two lists that are not JSON
}

TEST_F(UpdateDownloadTest, FilesAreFetchedTheUpdaterInstalledAndTheListLeftWithTheRest) {
  WriteFile((program_ / "version.list").string(),
            "{\"file\": {\"brelt/update\": \"old\", \"a.txt\": \"1\"}, \"downloadurl\": \"http://old\"}");
  const std::string zip = Serve("data/x.y/a.zip", "zip bytes");
  const std::string updater = Serve("BRELT/Update", "#!/bin/sh\nnew updater\n");
  WriteUpdateList(zip + ", " + updater);

  const UpdateDownloadResult result = Run();
  EXPECT_FALSE(result.flag);
  EXPECT_TRUE(result.start_updater);
  EXPECT_EQ(ReadFile((lastest_ / "data/x.y/a.zip").string()), "zip bytes");
  EXPECT_EQ(ReadFile((program_ / "update").string()), "#!/bin/sh\nnew updater\n");
  EXPECT_EQ(fs::status(program_ / "update").permissions(), fs::perms(0755));
  const std::string digest = Md5Hex("#!/bin/sh\nnew updater\n");
  EXPECT_EQ(ReadFile((program_ / "version.list").string()),
            "{\n    \"downloadurl\": \"http:\\/\\/old\",\n    \"file\":\n    {\n"
            "        \"brelt\\/update\": \"old\",\n        \"a.txt\": \"1\",\n"
            "        \"BRELT\\/Update\": \"" + digest + "\"\n    }\n}\n");
  EXPECT_EQ(ReadFile(list_.string()), "{\n    \"first\": \"kept\",\n    \"downloadurl\": \"http:\\/\\/127.0.0.1:" +
                                 std::to_string(server_.port()) + "\\/release\",\n    \"file\":\n    {\n" +
                                 "        \"data\\/x.y\\/a.zip\": \"" + Md5Hex("zip bytes") + "\"\n    }\n}\n");
  ASSERT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(server_.Requests()[0].target, "/release/data/x.y/a.zip?" + Md5Hex("zip bytes"));
  EXPECT_EQ(server_.Requests()[1].target, "/release/BRELT/Update?" + digest);
}

TEST_F(UpdateDownloadTest, BytesThatAnAddressCannotHoldAreEncodedInIt) {
  WriteUpdateList(Serve("data/b c%\xC3\xA9#?.txt", "b"));
  EXPECT_TRUE(Run().start_updater);
  EXPECT_EQ(ReadFile((lastest_ / "data/b c%\xC3\xA9#?.txt").string()), "b");
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].target, "/release/data/b%20c%25%C3%A9%23%3F.txt?" + Md5Hex("b"));
}

TEST_F(UpdateDownloadTest, AnUpdaterAloneWithoutALocalVersionList) {
  fs::remove(program_ / "update");  // and none installed yet: the new one must still run
  WriteUpdateList(Serve("brelt/update", "new updater"));
  const UpdateDownloadResult result = Run();
  EXPECT_TRUE(result.start_updater);
  EXPECT_EQ(fs::status(program_ / "update").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(ReadFile((program_ / "version.list").string()),
            "{\n    \"file\":\n    {\n        \"brelt\\/update\": \"" + Md5Hex("new updater") + "\"\n    }\n}\n");
  EXPECT_NE(ReadFile(list_.string()).find("\"file\": \"\"\n}"), std::string::npos);
}

TEST_F(UpdateDownloadTest, FailedFilesAreListedAndNothingIsStartedOrWrittenOutside) {
  const std::string good = Serve("good.txt", "good");
  Serve("wrong.txt", "not what the list says");
  const std::string wrong = "\"wrong.txt\": \"" + Md5Hex("what the list says") + "\"";
  WriteFile(temp_.path() / "site/outside.txt", "outside");
  const std::string broken = Serve("broken.bin", std::string(64 * 1024, 'b'));
  server_.Route("GET", "/release/broken.bin", [](const brelt_test::HttpRequest&) {
    brelt_test::HttpResponse response = brelt_test::HttpResponse::Text(200, std::string(64 * 1024, 'b'));
    response.drop_after = 1000;  // the server breaks off mid-file
    return response;
  });
  const std::string list_text =
      good + ", " + wrong + ", " + broken + ", \"missing.txt\": \"m\", \"../outside.txt\": \"" +
      Md5Hex("outside") + "\", " +
      "\"" + (temp_.path() / "site/outside.txt").string() + "\": \"" + Md5Hex("outside") + "\"";
  WriteUpdateList(list_text);
  const std::string before = ReadFile(list_.string());

  const UpdateDownloadResult result = Run();
  EXPECT_FALSE(result.flag);
  EXPECT_FALSE(result.start_updater);
  EXPECT_EQ(result.text.rfind("failList:", 0), 0u) << result.text;
  for (const char* failed : {"\"wrong\":", "\"broken\":", "\"missing\":", "\\/outside\":"}) {
    EXPECT_NE(result.text.find(failed), std::string::npos) << failed << " in " << result.text;
  }
  EXPECT_EQ(result.text.find("\"good\""), std::string::npos);
  EXPECT_EQ(ReadFile(list_.string()), before);
  EXPECT_EQ(ReadFile((lastest_ / "good.txt").string()), "good");
  EXPECT_FALSE(fs::exists(lastest_ / "wrong.txt"));
  EXPECT_FALSE(fs::exists(lastest_ / "broken.bin"));
  EXPECT_FALSE(fs::exists(program_ / "appdata/outside.txt"));
  EXPECT_EQ(ReadFile((program_ / "update").string()), "old updater");
  for (const auto& request : server_.Requests()) EXPECT_EQ(request.path.find("outside"), std::string::npos);
}

// A link at a folder's name below the download folder would take the
// download elsewhere: that file fails, and nothing is written where the link
// leads. The download folder's own path may pass through links.
TEST_F(UpdateDownloadTest, ALinkAtAFoldersNameInTheDownloadFolderIsNotWrittenThrough) {
  const fs::path outside = fs::path(temp_.path().string()) / "outside";
  WriteFile((outside / "b/c.txt").string(), "outside c");
  WriteFile((outside / "d.txt").string(), "outside d");
  fs::create_directories(lastest_ / "sub");
  fs::create_symlink(outside / "b", lastest_ / "b");
  fs::create_symlink(outside, lastest_ / "sub/deeper");
  WriteUpdateList(Serve("a.txt", "a") + ", " + Serve("b/c.txt", "new c") + ", " + Serve("sub/deeper/d.txt", "new d"));

  const UpdateDownloadResult result = Run();

  EXPECT_FALSE(result.start_updater);
  EXPECT_EQ(result.text.rfind("failList:", 0), 0u) << result.text;
  EXPECT_NE(result.text.find("\"b\\/c\":"), std::string::npos) << result.text;
  EXPECT_NE(result.text.find("\"sub\\/deeper\\/d\":"), std::string::npos) << result.text;
  EXPECT_EQ(result.text.find("\"a\":"), std::string::npos) << result.text;
  EXPECT_EQ(ReadFile((outside / "b/c.txt").string()), "outside c");
  EXPECT_EQ(ReadFile((outside / "d.txt").string()), "outside d");
  EXPECT_EQ(ReadFile((lastest_ / "a.txt").string()), "a");
  for (const auto& entry : fs::recursive_directory_iterator(outside)) {
    EXPECT_TRUE(entry.path().filename() == "b" || entry.path().filename() == "c.txt" ||
                entry.path().filename() == "d.txt")
        << entry.path();
  }
}

// A run killed while it fetches leaves its partial file in a folder below
// the download folder; the next run removes it, but not the partial file of a
// run that another process is still making, nor files of other names, nor
// what a link in the download folder leads to. The two other runs are child
// processes whose answers the server holds back.
TEST_F(UpdateDownloadTest, TheNextRunRemovesThePartialFilesOfAKilledRunButNotOfALiveOne) {
  const fs::path outside = fs::path(temp_.path().string()) / "outside";
  const std::string partial_name = ".part-0123456789abcdef";
  WriteFile((outside / partial_name).string(), "beyond a link");
  fs::create_directories(lastest_);
  fs::create_symlink(outside, lastest_ / "linked");
  WriteFile((lastest_ / ".part-mine").string(), "the user's");
  brelt_test::HeldAnswers held;
  // A run whose update.list holds `key` alone, whose answer is held back.
  const auto update_run = [&](const std::string& key) {
    server_.Route("GET", "/release/" + key, held.Held(key, brelt_test::HttpResponse::Text(200, key)));
    WriteUpdateList("\"" + key + "\": \"" + Md5Hex(key) + "\"");
    return std::function<bool()>([this] { return DownloadUpdate({program_, list_}).start_updater; });
  };
  // The live run first: a killed run's partial file would not outlast its start.
  const pid_t live = brelt_test::StartDownloadInAChild(lastest_, update_run("live.bin"));
  ASSERT_GT(live, 0);
  const std::vector<std::string> live_partial = brelt_test::PartialFilesBelow(lastest_);
  ASSERT_TRUE(brelt_test::KillDownloadInAChild(lastest_, update_run("deep/er/killed.bin")));
  ASSERT_EQ(brelt_test::PartialFilesBelow(lastest_).size(), 2u);

  WriteUpdateList(Serve("a.txt", "a"));
  EXPECT_TRUE(Run().start_updater);
  EXPECT_EQ(brelt_test::PartialFilesBelow(lastest_), live_partial);
  EXPECT_EQ(ReadFile((outside / partial_name).string()), "beyond a link");
  EXPECT_EQ(ReadFile((lastest_ / ".part-mine").string()), "the user's");

  held.LetGo("live.bin");
  int status = 0;
  waitpid(live, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(brelt_test::PartialFilesBelow(lastest_).empty());
}

// A release may turn a file into a folder or a folder into a file. A failed
// run for the release before leaves its fetched files in the download folder,
// where such a file or folder then stands in the way of the new release's
// file; every later run failed on it. It goes; what lies beside it stays.
TEST_F(UpdateDownloadTest, WhatARunForAnotherReleaseLeftInTheWayOfAFileGoes) {
  struct Case {
    const char* left;  // fetched for the release before
    const char* key;   // listed now
  } cases[] = {
      {"data/x", "data/x/y.txt"},          // a file where a folder is needed
      {"data/x", "data/x/deeper/y.txt"},   // the same, further up
      {"data/x/y.txt", "data/x"},          // a folder where a file is needed
      {"data/x/deeper/y.txt", "data/x"},   // the same, with more below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " then " + c.key);
    fs::remove_all(lastest_);
    fs::remove_all(temp_.path() / "site/release");
    WriteFile((lastest_ / c.left).string(), "of the release before");
    WriteFile((lastest_ / "data/beside.txt").string(), "beside");
    WriteUpdateList(Serve(c.key, "new"));
    const UpdateDownloadResult result = Run();
    EXPECT_TRUE(result.start_updater) << result.text;
    EXPECT_EQ(ReadFile((lastest_ / c.key).string()), "new");
    EXPECT_EQ(ReadFile((lastest_ / "data/beside.txt").string()), "beside");
  }
}

TEST_F(UpdateDownloadTest, AnEmptyKeyIsAFailureAndIsNotFetched) {
  WriteUpdateList("\"\": \"e\"");
  EXPECT_EQ(Run().text, "failList:{\n    \"\": \"e\"\n}\n");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UpdateDownloadTest, AnUpdaterWithTheWrongDigestIsNotInstalled) {
  Serve("brelt/update", "tampered updater");
  WriteUpdateList("\"brelt/update\": \"" + Md5Hex("the real updater") + "\"");
  const UpdateDownloadResult result = Run();
  EXPECT_EQ(result.text, "failList:{\n    \"brelt\\/update\": \"" + Md5Hex("the real updater") + "\"\n}\n");
  EXPECT_EQ(ReadFile((program_ / "update").string()), "old updater");
  EXPECT_FALSE(fs::exists(program_ / "version.list"));
}

TEST_F(UpdateDownloadTest, AFailureAfterTheUpdaterLeavesTheNewUpdaterAndTheOldList) {
  WriteUpdateList(Serve("brelt/update", "new updater") + ", \"gone.txt\": \"1\"");
  const std::string before = ReadFile(list_.string());
  EXPECT_FALSE(Run().start_updater);
  EXPECT_EQ(ReadFile((program_ / "update").string()), "new updater");
  EXPECT_TRUE(fs::exists(program_ / "version.list"));
  EXPECT_EQ(ReadFile(list_.string()), before);
}

// The program folder on a disk that is really full: every file fails and is
// listed, nothing is installed or started, no partial file stays, and once
// space is free the next run fetches every file whole.
TEST_F(UpdateDownloadTest, AFullDiskFailsEveryFileAndTheNextRunFetchesThem) {
  brelt_test::SmallDisk disk(1 << 20, 100, program_);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  fs::create_directories(program_ / "appdata");
  WriteFile((program_ / "update").string(), "old updater");
  const std::string big(100 * 1024, 'a');
  WriteUpdateList(Serve("a.txt", big) + ", " + Serve("brelt/update", "new updater"));
  const std::string before = ReadFile(list_.string());
  disk.Fill();

  UpdateDownloadResult result = Run();
  EXPECT_FALSE(result.flag);
  EXPECT_FALSE(result.start_updater);
  EXPECT_EQ(result.text.rfind("failList:", 0), 0u) << result.text;
  EXPECT_NE(result.text.find(Md5Hex(big)), std::string::npos) << result.text;
  EXPECT_NE(result.text.find(Md5Hex("new updater")), std::string::npos) << result.text;
  EXPECT_EQ(ReadFile((program_ / "update").string()), "old updater");
  EXPECT_FALSE(fs::exists(program_ / "version.list"));
  EXPECT_EQ(ReadFile(list_.string()), before);
  EXPECT_TRUE(!fs::exists(lastest_) || brelt_test::NamesIn(lastest_).empty());

  disk.Free();
  result = Run();
  EXPECT_TRUE(result.start_updater) << result.text;
  EXPECT_EQ(ReadFile((lastest_ / "a.txt").string()), big);
  EXPECT_EQ(ReadFile((program_ / "update").string()), "new updater");
  EXPECT_EQ(brelt_test::NamesIn(program_), (std::vector<std::string>{"appdata", "update", "version.list"}));
}

TEST_F(UpdateDownloadTest, ADownloadFolderThatIsAFileFailsEveryFile) {
  WriteFile(lastest_.string(), "a file, not a folder");
  WriteUpdateList(Serve("a.txt", "a") + ", " + Serve("b/c.txt", "c"));
  testing::internal::CaptureStderr();
  const UpdateDownloadResult result = Run();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(result.start_updater);
  EXPECT_NE(result.text.find("\"a\":"), std::string::npos);
  EXPECT_NE(result.text.find("\"b\\/c\":"), std::string::npos);
  EXPECT_EQ(ReadFile(lastest_.string()), "a file, not a folder");
}

TEST_F(UpdateDownloadTest, AnUpdaterThatCannotBeReplacedEndsTheRunWithTheError) {
  fs::remove(program_ / "update");
  fs::create_directories(program_ / "update/in-the-way");
  WriteUpdateList(Serve("brelt/update", "new updater"));
  const std::string before = ReadFile(list_.string());
  EXPECT_THROW(Run(), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(program_ / "update/in-the-way"));
  EXPECT_EQ(ReadFile(list_.string()), before);
}

TEST(FailListTextTest, KeysBecomeDottedPathsAndTheQuotesAroundNestingGo) {
  EXPECT_EQ(FailListText({{"data/a.zip", "1"}}),
            "{\n    \"data\\/a\":\n    {\n        \"zip\": \"1\"\n    }\n}\n");
  const std::string two = FailListText({{"data/a.zip", "1"}, {"data/b.zip", "2"}});
  EXPECT_NE(two.find("    \"data\\/a\":\n    {\n        \"zip\": \"1\"\n    }"), std::string::npos) << two;
  EXPECT_NE(two.find("    \"data\\/b\":\n    {\n        \"zip\": \"2\"\n    }"), std::string::npos) << two;
  // Keys that give no JSON tree as paths stand whole.
  EXPECT_EQ(FailListText({{"", "e"}}), "{\n    \"\": \"e\"\n}\n");
  const std::string clash = FailListText({{"a", "1"}, {"a.b", "2"}});
  EXPECT_NE(clash.find("\"a.b\": \"2\""), std::string::npos) << clash;
  EXPECT_NE(clash.find("\"a\": \"1\""), std::string::npos) << clash;
}

TEST(ReplaceAllTest, ReplacesFromLeftToRightWithoutOverlap) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"", "a", "b", ""},          {"aaa", "aa", "b", "ba"},       {"x\\\"y\\\"", "\\\"", "\"", "x\"y\""},
      {"a\\nb\\n", "\\n", "", "ab"}, {"abc", "", "z", "abc"},      {"abab", "ab", "abab", "abababab"},
      {"\"[1]\"", "\"[", "[", "[1]\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text;
}

}  // namespace
