// The folders that brelt builds from its switches, in the real program under
// Xvfb, below folders named as a user may name them: "#", "?", "%", blanks,
// quotes, a backslash, a line break, a byte that is no UTF-8, 250 bytes, a
// folder reached through a link, a path relative to the working folder that
// looks like a switch, "appdata" given with a trailing "/", or an
// application-data folder on a disk of its own. Below such a folder the
// application-data folder (switch "appdata") and the content target (switch
// "dir") take downloaded content items, their cache copy beside the
// application-data folder, "cacheversion.ini", the update lists and the
// update download folder "lastest"; the new updater is installed and started
// with the two paths as they are; and nothing is written anywhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "services/md5.h"
#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

constexpr std::chrono::seconds kSlow(90);
constexpr char kListPath[] = "sites/default/files/tarvick/devlatest/version.list";
// The updater records where it was started and with what, and ends; the
// release brings a new one, which brelt installs before it starts it.
const std::string kOldUpdater = "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$0\" \"$@\" > \"$0.argv\"\n";
const std::string kNewUpdater = kOldUpdater + "# from the release\n";
const std::string kA = "0a6b2e7c-1111-4c3e-9d2a-aaaaaaaaaaaa";
const std::string kB = "0a6b2e7c-2222-4c3e-9d2a-bbbbbbbbbbbb";

struct OddDataFolder {
  std::string name;
  std::string folder;  // below the test's "data" folder: holds appdata, the caches and the target
  std::string link;    // when not empty: a link to `folder` below "data", through which brelt is told of it
  bool relative = false;  // the switches name the folders relative to brelt's working folder, "data"
  // The switch "appdata" ends in "/": the folder counts as its own parent, so
  // the caches lie inside it.
  bool trailing_separator = false;
  // The application-data folder is a disk of its own: the update files and
  // the cached items are copied from one file system to another.
  bool own_disk = false;
};

// Test names show the case's name, not its bytes.
void PrintTo(const OddDataFolder& odd, std::ostream* out) { *out << odd.name; }

// The paths of every entry below `folder` that is not a folder, relative to
// it; links are listed, not followed.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!fs::is_directory(entry.symlink_status())) files.insert(entry.path().lexically_relative(folder).string());
  }
  return files;
}

// The arguments that the stand-in updater recorded, its working folder first.
std::vector<std::string> RecordedArguments(const fs::path& record) {
  std::vector<std::string> arguments;
  const std::string bytes = ReadFile(record);
  for (size_t from = 0, end; (end = bytes.find('\0', from)) != std::string::npos; from = end + 1) {
    arguments.push_back(bytes.substr(from, end - from));
  }
  return arguments;
}

class OddDataFolders : public ::testing::TestWithParam<OddDataFolder> {
 protected:
  OddDataFolders() : server_(site_.path().string()), reports_(server_, run_) {
    run_.SetDisplay(screen_.name());
    fs::copy_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", fs::path(run_.ProgramFolder()) / "7za");
    fs::create_directories(run_.temp().path() / "tmp");
    run_.SetEnvironment("TMPDIR", (run_.temp().path() / "tmp").string());
    // No terminal: the updater's output goes to its log beside update.list.
    run_.SetEnvironment("BRELT_TERMINAL", "");
    run_.AddProgramFile("update", kOldUpdater);
    fs::permissions(fs::path(run_.ProgramFolder()) / "update", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(site_.path() / "content/room");
    for (const std::string& id : {kA, kB}) {
      brelt_test::WriteZip(site_.path() / ("content/room/" + id + ".zip"),
                           {{id + ".sh3d", "scene of " + id}, {id + ".json", "{}"}});
    }
    WriteFile(site_.path() / "release/data/a.txt", "new a");
    WriteFile(site_.path() / "release/brelt/update", kNewUpdater);
    WriteFile(site_.path() / kListPath, "{\"file\": {\"data/a.txt\": \"" + Md5Hex("new a") +
                                            "\", \"brelt/update\": \"" + Md5Hex(kNewUpdater) +
                                            "\"}, \"downloadurl\": \"" + server_.Url("/release") + "\"}");
  }

  fs::path data() const { return run_.temp().path() / "data"; }

  brelt_test::VirtualScreen screen_;
  brelt_test::TempFolder site_;
  HttpTestServer server_;
  BreltRun run_;
  brelt_test::PageReports reports_;
};

// Two items fetched into the target and the cache; one of them declared
// invalid; one item served from the cache into the application-data folder
// (which makes it); the index rebuilt from the cache ("cacheversion.ini" can
// only be written once the folder is there); then the update checked and
// launched.
TEST_P(OddDataFolders, ContentCachesAndUpdateStayInTheirFolders) {
  const OddDataFolder& odd = GetParam();
  fs::create_directories(data() / odd.folder);
  std::optional<brelt_test::SmallDisk> disk;
  if (odd.own_disk) {
    fs::create_directory(data() / odd.folder / "appdata");
    disk.emplace(64 << 20, 1000, data() / odd.folder / "appdata");
    if (!disk->mounted()) GTEST_SKIP() << disk->why_not();
  }
  if (!odd.link.empty()) fs::create_directory_symlink(odd.folder, data() / odd.link);
  const fs::path named = odd.relative ? fs::path(odd.folder) : data() / (odd.link.empty() ? odd.folder : odd.link);
  const std::string app_data = (named / "appdata").string() + (odd.trailing_separator ? "/" : "");
  const std::string in_app_data = (named / "appdata").string() + "/";
  const std::string cache = odd.trailing_separator ? "appdata/roomlib/" : "roomlib/";

  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(
          "brelt.download('/content/room', {type: 'room', data: [{uuid: '" + kA + "'}, {uuid: '" + kB + "'}]},"
          "  function (fetched) {"
          "    brelt.delInvalidCache('room', ['" + kB + "']);"
          "    var wait = setInterval(function () {"
          "      if (localStorage.tkRoomCache !== '" + kA + "') return;"
          "      clearInterval(wait);"
          "      var cached = [brelt.isInCache('room', '" + kA + "'), brelt.isInCache('room', '" + kB + "')];"
          "      brelt.download('/content/room', {type: 'room', appdata: true, data: [{uuid: '" + kA + "'}]},"
          "        function (again) {"
          "          brelt.updateCache('room', function (rebuilt) {"
          "            report('content', {fetched: fetched, cached: cached, rebuilt: rebuilt.suc, again: again,"
          "                               index: localStorage.tkRoomCache});"
          "            brelt.RTUpdateCheck(function (check) {"
          "              report('check', check.info);"
          "              brelt.updateRt(function (launch) { reportNow('launch', launch); }); }); }); }); }, 50); });"));
  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
              "--appdata=" + app_data, "--dir=" + (named / "target").string()},
             data().string());

  EXPECT_EQ("{\"fetched\":{\"suc\":true,\"info\":\"Download Details:2 success,0 failed!\"},\"cached\":[true,false],"
            "\"rebuilt\":true,\"again\":{\"suc\":true,\"info\":\"Download Details:1 success,0 failed!\"},"
            "\"index\":\"" + kA + "\"}",
            reports_.Get("content", kSlow));
  EXPECT_EQ("\"update all!\"", reports_.Get("check", kSlow));
  EXPECT_EQ("{\"suc\":false,\"info\":\"download update file success!\"}", reports_.Get("launch", kSlow))
      << run_.StandardError();
  ASSERT_TRUE(run_.WaitForExit(30s).has_value()) << "brelt did not close";
  const fs::path record = fs::path(run_.ProgramFolder()) / "update.argv";
  ASSERT_TRUE(brelt_test::WaitUntil([&] { return fs::exists(record); }, 30s, 20ms)) << "the updater did not start";

  EXPECT_EQ((std::vector<std::string>{data().string(), (fs::path(run_.ProgramFolder()) / "update").string(),
                                      "--file=" + in_app_data + "update.list", "--dir=" + in_app_data + "lastest"}),
            RecordedArguments(record));
  const fs::path stored = data() / odd.folder;
  EXPECT_EQ("scene of " + kB, ReadFile(stored / "target" / (kB + ".sh3d")));
  EXPECT_EQ("scene of " + kA, ReadFile(stored / "appdata" / (kA + ".sh3d")));
  EXPECT_EQ("new a", ReadFile(stored / "appdata/lastest/data/a.txt"));
  EXPECT_EQ(0u, ReadFile(stored / "appdata/cacheversion.ini").find("tkRoomCache="));
  // The new updater is installed and recorded; update.list keeps what is left for it.
  EXPECT_EQ(kNewUpdater, ReadFile(fs::path(run_.ProgramFolder()) / "update"));
  EXPECT_NE(std::string::npos, ReadFile(fs::path(run_.ProgramFolder()) / "version.list").find("brelt\\/update"));
  const std::string update_list = ReadFile(stored / "appdata/update.list");
  EXPECT_TRUE(update_list.find("data\\/a.txt") != std::string::npos && update_list.find("brelt") == std::string::npos)
      << update_list;
  const std::string item_a = kA + ".sh3d", json_a = kA + ".json";
  const std::set<std::string> expected{"appdata/" + item_a,
                                       "appdata/" + json_a,
                                       "appdata/cacheversion.ini",
                                       "appdata/lastest/brelt/update",
                                       "appdata/lastest/data/a.txt",
                                       "appdata/update.list",
                                       "appdata/update.log",
                                       "appdata/version.list",
                                       cache + item_a,
                                       cache + json_a,
                                       "target/" + item_a,
                                       "target/" + json_a,
                                       "target/" + kB + ".sh3d",
                                       "target/" + kB + ".json"};
  EXPECT_EQ(expected, FilesBelow(stored));
  // Beside the odd folder there is only the link to it; the program folder
  // and the installation root got none of these files.
  std::set<std::string> beside{fs::path(odd.folder).begin()->string()};
  if (!odd.link.empty()) beside.insert(odd.link);
  const std::vector<std::string> in_data = brelt_test::NamesIn(data());
  EXPECT_EQ(beside, std::set<std::string>(in_data.begin(), in_data.end()));
  for (const char* name : {"appdata", "roomlib", "target", "lastest", "update.list", "cacheversion.ini"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(run_.ProgramFolder()) / name))) << name;
  }
  const std::set<std::string> run_files{"boxes.log", "brelt", "data", "stderr.txt", "stdout.txt", "tmp"};
  for (const std::string& name : brelt_test::NamesIn(run_.temp().path())) {
    EXPECT_EQ(1u, run_files.count(name)) << name;
  }
  EXPECT_TRUE(FilesBelow(run_.temp().path() / "tmp").empty());
  const std::vector<platform::MessageBoxRecord> boxes = run_.MessageBoxes();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().text);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OddDataFolders,
    ::testing::Values(OddDataFolder{"HashPercentAndBlanks", "My Data #2/50% off", ""},
                      OddDataFolder{"QuestionMarkQuotesAndBackslash", "why?/\"q\" & 'a' back\\slash", ""},
                      OddDataFolder{"LineBreakAndTab", "line\nbreak\tand tab", ""},
                      OddDataFolder{"Latin1Byte", "caf\xE9", ""},
                      OddDataFolder{"PercentEscapes", "%41%2F%zz", ""},
                      OddDataFolder{"NameOf250Bytes", std::string(250, 'n'), ""},
                      OddDataFolder{"ReachedThroughALink", "real", "link #2"},
                      OddDataFolder{"TrailingSeparator", "trailing #1", "", false, true},
                      OddDataFolder{"OnADiskOfItsOwn", "own disk #3", "", false, false, true},
                      OddDataFolder{"RelativeToTheWorkingFolderAndLikeASwitch", "--dir=rel ?#", "", true}),
    [](const ::testing::TestParamInfo<OddDataFolder>& info) { return info.param.name; });

}  // namespace
