// Content items in the real brelt under Xvfb, against the loopback test server
// serving zip archives made with the real 7za: a download of several items
// with a cache, the second download served from the cache without a request
// (after a restart, with the index kept in the page's localStorage),
// "isInCache", "delInvalidCache", the index rebuilt by "updateCache", and the
// answers to bad input and a bad server.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::HttpTestServer;
using brelt_test::PageReports;
namespace fs = std::filesystem;

// Each item fetched runs the archiver, which may take seconds on a loaded machine.
constexpr std::chrono::seconds kSlow(90);

const std::string kA = "0a6b2e7c-1111-4c3e-9d2a-aaaaaaaaaaaa";
const std::string kB = "0a6b2e7c-2222-4c3e-9d2a-bbbbbbbbbbbb";
const std::string kMissing = "0a6b2e7c-3333-4c3e-9d2a-cccccccccccc";

// Packs <id>.sh3d and <id>.json into `archive` with the real 7za.
void MakeItemArchive(const brelt_test::TempFolder& work, const std::string& archive, const std::string& id) {
  const fs::path item = work.path() / ("item-" + id);
  brelt_test::WriteFile(item / (id + ".sh3d"), "scene of " + id);
  brelt_test::WriteFile(item / (id + ".json"), "{\"id\": \"" + id + "\"}");
  const std::string command = "cd '" + item.string() + "' && 7za a -tzip '" + archive + "' . >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("7za failed");
}

// Whether a regular file below `folder` holds `text`, in UTF-8 or in UTF-16.
bool SomeFileBelowHolds(const fs::path& folder, const std::string& text) {
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos) return true;
  }
  return false;
}

class ContentDownload : public ::testing::Test {
 protected:
  ContentDownload() : server_((archives_.path()).string()), reports_(server_, run_) {}

  void SetUp() override {
    run_.SetDisplay(screen_.name());
    fs::create_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", fs::path(run_.ProgramFolder()) / "7za");
    fs::create_directories(archives_.path() / "content/room");
    fs::create_directories(Data() + "/appdata");
    MakeItemArchive(archives_, archives_ / ("content/room/" + kA + ".zip"), kA);
    MakeItemArchive(archives_, archives_ / ("content/room/" + kB + ".zip"), kB);
  }

  // The page `name` below the program folder, with `script` after the report helper.
  void OpenPage(const std::string& name, const std::string& script, std::vector<std::string> more = {}) {
    run_.AddProgramFile("web/" + name, brelt_test::Page(script));
    std::vector<std::string> arguments{"openweb", "--localurl=/web/" + name + "?s=" + server_.Url(""),
                                       "--tarvserver=" + server_.Url("")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    run_.Start(arguments);
  }

  std::string Data() const { return run_.temp() / "data"; }
  std::string Target() const { return run_.temp() / "target"; }
  std::string RoomCache() const { return run_.temp() / "data/roomlib"; }
  std::vector<std::string> WithCache() const { return {"--appdata=" + Data() + "/appdata", "--dir=" + Target()}; }

  size_t Fetches(const std::string& id) const {
    size_t count = 0;
    for (const auto& request : server_.Requests()) count += request.path == "/content/room/" + id + ".zip";
    return count;
  }

  // The browser hands the server's cookies to the page's process some time
  // after the load: the archive of `id` is refused to a download that carries
  // fewer than `cookies` of them, and FetchUntilServed(ids) downloads again
  // until one is served, so that no download set off too early fails the test.
  void ServeOnlyWithCookies(const std::string& id, size_t cookies) {
    const std::string archive = brelt_test::ReadFile(archives_ / ("content/room/" + id + ".zip"));
    server_.Route("GET", "/content/room/" + id + ".zip", [archive, cookies](const brelt_test::HttpRequest& request) {
      if (request.Cookies().size() < cookies) return brelt_test::HttpResponse::Text(404, "no cookies yet");
      brelt_test::HttpResponse response;
      response.body = archive;
      return response;
    });
  }
  static std::string FetchUntilServed(const std::vector<std::string>& ids) {
    return "function fetchUntilServed(tries) {"
           "  brelt.download('/content/room', {type: 'room', data: " + Items(ids) + "}, function (r) {"
           "    if (r.info.indexOf(',0 failed!') < 0 && tries > 1)"
           "      setTimeout(function () { fetchUntilServed(tries - 1); }, 200);"
           "    else report('fetched', r); }); }";
  }

  static std::string Items(const std::vector<std::string>& ids) {
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ",") + ("{uuid: '" + id + "'}");
    return "[" + list + "]";
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::TempFolder archives_;
  HttpTestServer server_;
  BreltRun run_;
  PageReports reports_;
};

TEST_F(ContentDownload, FetchesOnceThenServesFromTheCacheAndKeepsTheIndexInStep) {
  // First run: two items of three are on the server.
  OpenPage("first.html",
           "var returned = brelt.download('/content/room', {type: 'room', data: " + Items({kA, kB, kMissing}) +
               "}, function (r) {"
               "  report('first', {r: r, returned: returned, index: localStorage.tkRoomCache,"
               "    a: brelt.isInCache('room', '" + kA + "'), missing: brelt.isInCache('room', '" + kMissing + "'),"
               "    Room: brelt.isInCache('Room', '" + kA + "')}); });",
           WithCache());
  EXPECT_EQ("{\"r\":{\"suc\":true,\"info\":\"Download Details:2 success,1 failed!\"},\"returned\":true,"
            "\"index\":\"" + kA + "," + kB + "\",\"a\":true,\"missing\":false,\"Room\":false}",
            reports_.Get("first", kSlow));
  for (const std::string& id : {kA, kB}) {
    EXPECT_EQ("scene of " + id, brelt_test::ReadFile(fs::path(Target()) / (id + ".sh3d")));
    EXPECT_TRUE(fs::exists(fs::path(Target()) / (id + ".json")));
    EXPECT_FALSE(fs::exists(fs::path(Target()) / (id + ".zip")));
    EXPECT_EQ("scene of " + id, brelt_test::ReadFile(fs::path(RoomCache()) / (id + ".sh3d")));
    EXPECT_TRUE(fs::exists(fs::path(RoomCache()) / (id + ".json")));
    EXPECT_EQ(1u, Fetches(id));
  }
  EXPECT_EQ(1u, Fetches(kMissing));
  EXPECT_FALSE(fs::exists(fs::path(Target()) / (kMissing + ".zip")));
  EXPECT_FALSE(fs::exists(fs::path(RoomCache()) / (kMissing + ".sh3d")));
  // The storage writes its data behind the page's back: the end waits until
  // the index is in one of its files.
  EXPECT_TRUE(brelt_test::WaitUntil([&] { return SomeFileBelowHolds(run_.ProgramFolder(), kA + "," + kB); }, 60s,
                                    100ms));
  run_.Kill();

  // Second run on the same folders: the index is still there, the items come
  // from the cache without a request, and the cache functions see them.
  for (const std::string& id : {kA, kB}) fs::remove(fs::path(Target()) / (id + ".sh3d"));
  OpenPage("second.html",
           "var kept = localStorage.tkRoomCache;"
           "brelt.download('/content/room', {type: 'room', data: " + Items({kA, kB}) + "}, function (r) {"
           "  report('second', {r: r, kept: kept, index: localStorage.tkRoomCache});"
           "  brelt.delInvalidCache('room', ['" + kA + "']);"
           "  var wait = setInterval(function () {"
           "    if (localStorage.tkRoomCache === kept) return;"
           "    clearInterval(wait);"
           "    report('deleted', {index: localStorage.tkRoomCache, a: brelt.isInCache('room', '" + kA + "'),"
           "      b: brelt.isInCache('room', '" + kB + "')});"
           "    brelt.updateCache('room', function (built) {"
           "      var again = [];"
           "      brelt.updateCache('room', function (r) { again.push(r); });"
           "      localStorage.clear();"
           "      brelt.updateCache('room', function (rebuilt) {"
           "        report('rebuilt', {built: built, again: again, rebuilt: rebuilt, index: localStorage.tkRoomCache});"
           "      }); }); }, 50); });",
           WithCache());
  EXPECT_EQ("{\"r\":{\"suc\":true,\"info\":\"Download Details:2 success,0 failed!\"},\"kept\":\"" + kA + "," + kB +
                "\",\"index\":\"" + kA + "," + kB + "\"}",
            reports_.Get("second", kSlow));
  for (const std::string& id : {kA, kB}) {
    EXPECT_EQ(1u, Fetches(id));
    EXPECT_EQ("scene of " + id, brelt_test::ReadFile(fs::path(Target()) / (id + ".sh3d")));
  }
  EXPECT_EQ("{\"index\":\"" + kB + "\",\"a\":false,\"b\":true}", reports_.Get("deleted", kSlow));
  // The index and "isInCache" know at the call; the files go on a thread of their own.
  EXPECT_TRUE(brelt_test::WaitUntil(
      [&] {
        return !fs::exists(fs::path(RoomCache()) / (kA + ".sh3d")) && !fs::exists(fs::path(RoomCache()) / (kA + ".json"));
      },
      60s));
  EXPECT_TRUE(fs::exists(fs::path(Target()) / (kA + ".sh3d")));
  const std::string listing = "{\"suc\":true,\"info\":\"[\\n        \\\"" + kB + "\\\"\\n    ]\"}";
  EXPECT_EQ("{\"built\":" + listing + ",\"again\":[{\"suc\":true,\"info\":\"Don't need update cache index!\"}],"
            "\"rebuilt\":" + listing + ",\"index\":\"" + kB + "\"}",
            reports_.Get("rebuilt", kSlow));
  const std::string ini = brelt_test::ReadFile(fs::path(Data()) / "appdata/cacheversion.ini");
  EXPECT_EQ(0u, ini.find("tkRoomCache="));
  EXPECT_EQ(std::string("tkRoomCache=").size() + 36 + 1, ini.size()) << ini;
  EXPECT_TRUE(run_.MessageBoxes().empty());
}

// A page that removes an item and rebuilds its index and goes on to another
// page at once, as it may: it has no answer to wait for from the removal,
// which here ends after the page has gone.
// The next page finds the index and "isInCache" telling what the cache holds.
TEST_F(ContentDownload, APageThatGoesOnRightAfterARemovalAndARebuildLeavesTheIndexTrue) {
  for (const std::string& id : {kA, kB}) {
    brelt_test::WriteFile(fs::path(RoomCache()) / (id + ".sh3d"), "scene of " + id);
    brelt_test::WriteFile(fs::path(RoomCache()) / (id + ".json"), "{}");
  }
  run_.AddProgramFile("web/arrive.html", brelt_test::Page(
      "var arrived = {index: localStorage.tkRoomCache, a: brelt.isInCache('room', '" + kA + "'),"
      "  b: brelt.isInCache('room', '" + kB + "')};"
      "brelt.updateCache('room', function () {"
      "  arrived.rebuilt = localStorage.tkRoomCache; report('arrived', arrived); });"));
  OpenPage("leave.html",
           "localStorage.tkRoomCache = 'gone," + kA + "," + kB + "';"
           // Many names of no item first: the removal of the item takes a while.
           "var names = []; for (var i = 0; i < 20000; ++i) names.push('none' + i);"
           "brelt.delInvalidCache('room', names.concat(['" + kA + "']));"
           "brelt.updateCache('room', function () {});"
           "location.replace('arrive.html' + location.search);",
           WithCache());
  // The rebuild that the first page asked for may have ended before it went
  // or not: the index it found is either, but never names the removed item.
  const std::string arrived = reports_.Get("arrived", kSlow);
  const std::string end = "\"a\":false,\"b\":true,\"rebuilt\":\"" + kB + "\"}";
  EXPECT_TRUE(arrived.size() >= end.size() && arrived.compare(arrived.size() - end.size(), end.size(), end) == 0)
      << arrived;
  EXPECT_EQ(std::string::npos, arrived.find(kA)) << arrived;
  EXPECT_TRUE(brelt_test::WaitUntil([&] { return !fs::exists(fs::path(RoomCache()) / (kA + ".sh3d")); }, 60s));
  EXPECT_TRUE(run_.MessageBoxes().empty());
}

TEST_F(ContentDownload, BadInputAndABadServerGetTheirAnswersAndLoseNothing) {
  server_.Route("GET", "/content/room/broken.zip", [](const brelt_test::HttpRequest&) {
    return brelt_test::HttpResponse::Text(200, "PK\3\4 not an archive");
  });
  server_.Route("GET", "/content/room/cut.zip", [this](const brelt_test::HttpRequest&) {
    brelt_test::HttpResponse response;
    response.body = brelt_test::ReadFile(archives_ / ("content/room/" + kA + ".zip"));
    response.drop_after = 30;
    return response;
  });
  // No switch "appdata": the room cache lies in the program folder.
  OpenPage("bad.html",
           "var asked = brelt.download('/content/room', {type: 'room', appdata: true, data: " + Items({kA}) +
               "}, function (r) { report('called', r); });"
               "brelt.updateCache('room', function (r) {"
               "  report('first', {asked: asked === undefined, update: r}); });"
               "brelt.download('/content/room', {type: 'room', data: [{uuid: '../" + kA + "'}, 'not an object',"
               "  {uuid: 'broken'}, {uuid: 'cut'}, {uuid: '" + kMissing + "'}, {uuid: 'a/b'}]}, function (r) {"
               "  report('bad', {r: r, index: localStorage.tkRoomCache === undefined}); });",
           {"--dir=" + Target()});
  EXPECT_EQ("{\"asked\":true,\"update\":{\"suc\":false,\"info\":\"appdata path not set, so cahe invalid!\"}}",
            reports_.Get("first", kSlow));
  EXPECT_EQ("{\"r\":{\"suc\":false,\"info\":\"Download failed!\"},\"index\":true}", reports_.Get("bad", kSlow));
  EXPECT_EQ(0u, reports_.Count("called"));
  std::vector<std::string> asked;
  for (const auto& request : server_.Requests()) {
    if (request.path.rfind("/content/", 0) == 0) asked.push_back(request.path);
  }
  EXPECT_EQ((std::vector<std::string>{"/content/room/.zip", "/content/room/broken.zip", "/content/room/cut.zip",
                                      "/content/room/" + kMissing + ".zip"}),
            asked);
  // Only the broken archive stays, for a look; nothing reached the cache.
  EXPECT_EQ((std::vector<std::string>{"broken.zip"}), brelt_test::NamesIn(Target()));
  const fs::path cache = fs::path(run_.ProgramFolder()) / "roomlib";
  EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
  const auto boxes = run_.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Error", boxes[0].caption);
  EXPECT_EQ("company informaint store path is empty, missing appdata param ! not download company information .",
            boxes[0].text);
  // Why the broken archive was not unpacked is not lost: 7za's word for it
  // reaches brelt's standard error.
  const std::string errors = run_.StandardError();
  EXPECT_NE(std::string::npos, errors.find(".zip, ended with code 2: ERROR: ")) << errors;
  EXPECT_NE(std::string::npos, errors.find("Cannot open the file as archive")) << errors;
}

// The cookies that the server set on the page go with brelt's own transfers
// to that server: after the page's load the browser hands them to the
// renderer, and a download carries them in its Cookie header.
TEST_F(ContentDownload, TheServersCookiesGoWithTheDownloads) {
  ServeOnlyWithCookies(kA, 1);
  const std::string page = brelt_test::Page(
      "var server = location.origin;" + FetchUntilServed({kA}) +
      "setTimeout(function () { fetchUntilServed(150); }, 1500);");
  server_.Route("GET", "/page.html",
                [page](const brelt_test::HttpRequest&) { return brelt_test::HttpResponse::Html(page); });
  run_.Start({"openweb", "--url=" + server_.Url("/page.html?brelt_cookie=sid:s3cr3t"),
              "--tarvserver=" + server_.Url(""), "--appdata=" + Data() + "/appdata", "--dir=" + Target()});
  EXPECT_EQ("{\"suc\":true,\"info\":\"Download Details:1 success,0 failed!\"}", reports_.Get("fetched", kSlow));
  std::vector<std::pair<std::string, std::string>> cookies;
  for (const auto& request : server_.Requests()) {
    if (request.path == "/content/room/" + kA + ".zip") cookies = request.Cookies();
  }
  EXPECT_EQ(cookies, (std::vector<std::pair<std::string, std::string>>{{"sid", "s3cr3t"}}));
}

// Many large cookies set on the server's origin (one answer of a server holds
// only some hundred, so the page sets them) reach the page's process after
// each load and are not repeated: a download after two loads carries each
// cookie once, in a Cookie header of nearly 1 MB.
TEST_F(ContentDownload, ManyLargeCookiesGoWithTheDownloadsOnceEach) {
  const int kCookies = 1500;
  const std::string value(600, 'v');  // all of them near the most a request may carry
  ServeOnlyWithCookies(kA, kCookies);
  const std::string page = brelt_test::Page(
      "var server = location.origin;" + FetchUntilServed({kA}) +
      "if (!sessionStorage.getItem('loaded')) {"
      "  for (var i = 0; i < " + std::to_string(kCookies) + "; ++i)"
      "    document.cookie = 'c' + i + '=" + value + "; path=/';"
      "  sessionStorage.setItem('loaded', '1'); location.reload();"
      "} else setTimeout(function () { fetchUntilServed(150); }, 1500);");
  server_.Route("GET", "/page.html",
                [page](const brelt_test::HttpRequest&) { return brelt_test::HttpResponse::Html(page); });
  run_.Start({"openweb", "--url=" + server_.Url("/page.html"), "--tarvserver=" + server_.Url(""),
              "--appdata=" + Data() + "/appdata", "--dir=" + Target()});
  EXPECT_EQ("{\"suc\":true,\"info\":\"Download Details:1 success,0 failed!\"}", reports_.Get("fetched", kSlow));
  std::vector<std::pair<std::string, std::string>> cookies;
  for (const auto& request : server_.Requests()) {
    if (request.path == "/content/room/" + kA + ".zip") cookies = request.Cookies();
  }
  ASSERT_EQ(static_cast<size_t>(kCookies), cookies.size());
  for (int i = 0; i < kCookies; ++i) EXPECT_EQ(cookies[i], std::make_pair("c" + std::to_string(i), value)) << i;
}

}  // namespace
