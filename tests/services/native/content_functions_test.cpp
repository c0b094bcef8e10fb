// The four content functions of `brelt` on a standalone page whose
// localStorage keeps strings as the real one does: their argument checks and
// answers, the index that "download" grows, "updateCache" rebuilds and
// "delInvalidCache" shrinks, and a stored index that cannot be read.
#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <glib.h>
#include <gtest/gtest.h>

#include "engine/common/command_line.h"
#include "platform/message_box.h"
#include "tests/support/renderer/renderer_fixture.h"
#include "tests/support/current_folder.h"
#include "tests/support/held_answers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::WriteFile;

// A storage that turns what it is given into text, as the page's localStorage does.
constexpr char kStorage[] =
    "var localStorage = new Proxy({}, {set: function (t, k, v) { t[k] = String(v); return true; }});"
    "var answers = []; function answer(r) { answers.push(r); }";

// Holds every box of the process, from whatever thread, until the test lets
// them go; so a task stops at a box of its own for as long as the test needs.
class HeldBoxes {
 public:
  HeldBoxes() {
    // A box still held when the test ends needs nothing of this object.
    platform::SetMessageBoxPresenter(
        [shown = shown_, let_go = let_go_](const std::string&, const std::string&, platform::MessageBoxButtons) {
          ++*shown;
          let_go.wait();
          return platform::MessageBoxAnswer::kOk;
        });
  }
  ~HeldBoxes() {
    LetGo();
    platform::SetMessageBoxPresenter({});
  }
  int shown() const { return *shown_; }
  void LetGo() {
    if (!gone_) gate_.set_value();
    gone_ = true;
  }

 private:
  std::shared_ptr<std::atomic<int>> shown_ = std::make_shared<std::atomic<int>>(0);
  bool gone_ = false;
  std::promise<void> gate_;
  std::shared_future<void> let_go_{gate_.get_future().share()};
};

class ContentFunctions : public brelt_test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    server_.Fallback([this](const brelt_test::HttpRequest& request) { return ItemArchive(request); });
  }

  // The archive of the item that the request names, its scene "scene".
  brelt_test::HttpResponse ItemArchive(const brelt_test::HttpRequest& request) {
    // The name without ".zip": the empty identifier's archive is "/rooms/.zip".
    const std::string name = fs::path(request.path).filename().string();
    const std::string id = name.substr(0, name.rfind(".zip"));
    std::lock_guard<std::mutex> lock(archive_mutex_);  // answers may be made on several threads at once
    const std::string archive = folder_ / "made.zip";
    brelt_test::WriteZip(archive, {{id + ".sh3d", "scene"}, {id + ".json", "{}"}});
    brelt_test::HttpResponse response;
    response.body = brelt_test::ReadFile(archive);
    return response;
  }

  // The switches of a run with an application-data folder and a target folder.
  void UseAppData(const std::string& target = "target") {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(std::vector<std::string>{
        std::string(BRELT_PROGRAM_DIR) + "/brelt", "--appdata=" + folder_ / "data/appdata",
        "--dir=" + folder_ / target, "--tarvserver=" + server_.Url("")});
    engine::SetGlobalCommandLine(command_line);
    fs::create_directories(folder_.path() / "data/appdata");
  }

  std::unique_ptr<brelt_test::StandalonePage> Page() {
    auto page = OpenPage();
    page->Run(kStorage);
    return page;
  }

  // Waits for the page's answers (or any condition in the page): each item
  // fetched runs the archiver, which may take seconds on a loaded machine.
  static void WaitFor(brelt_test::StandalonePage& page, const std::string& condition) {
    EXPECT_TRUE(brelt_test::PumpUntil([&] { return page.Json(condition) == "true"; }, std::chrono::seconds(60)))
        << condition;
  }

  fs::path Cache() const { return folder_.path() / "data/roomlib"; }

  // A folder in the way of the description of the item "blocker": a removal
  // that names it first stops at its box until the test lets the boxes go.
  std::unique_ptr<HeldBoxes> HoldRemovalsAtABlocker() {
    WriteFile(Cache() / "blocker.json/inside", "");
    boxes_.reset();
    return std::make_unique<HeldBoxes>();
  }

  // The archive of item `id` is answered once the test lets `held` go of it.
  void HoldArchive(brelt_test::HeldAnswers& held, const std::string& id) {
    server_.Route("GET", "/rooms/" + id + ".zip",
                  held.Held(id, [this](const brelt_test::HttpRequest& r) { return ItemArchive(r); }));
  }

  // A script that gives the page a storage whose room index starts as
  // `index` and that counts its writes in `writes`.
  static std::string CountingStorage(const std::string& index) {
    return "var writes = 0; localStorage = new Proxy({tkRoomCache: '" + index + "'},"
           "  {set: function (t, k, v) { t[k] = String(v); ++writes; return true; }});";
  }

  // A page whose download of x and y has put x into the cache and waits for
  // y's archive until the test lets `held` go of "y"; its room index starts
  // as "keep" and counts its writes.
  std::unique_ptr<brelt_test::StandalonePage> DownloadHeldAtItsSecondItem(brelt_test::HeldAnswers& held) {
    HoldArchive(held, "y");
    auto page = Page();
    page->Run(CountingStorage("keep") +
              "brelt.download('/rooms', {type: 'room', data: [{uuid: 'x'}, {uuid: 'y'}]}, answer);");
    EXPECT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(60)));
    EXPECT_TRUE(fs::exists(Cache() / "x.json"));
    return page;
  }

  brelt_test::TempFolder folder_;
  brelt_test::CurrentFolder here_{folder_.path()};
  std::mutex archive_mutex_;
  brelt_test::HttpTestServer server_;
  // Absent in a test whose boxes go to a presenter of its own.
  std::optional<platform::ScopedMessageBoxRecorder> boxes_{std::in_place};
};

TEST_F(ContentFunctions, BadArgumentsThrowTheirTexts) {
  auto page = Page();
  const std::pair<const char*, const char*> cases[] = {
      {"brelt.download('/p', {data: [{}]})", "arguments count < 3!"},
      {"brelt.download(1, {data: [{}]}, answer)", "arguments type error!"},
      {"brelt.download('/p', 'options', answer)", "arguments type error!"},
      {"brelt.download('/p', {data: [{}]}, 'answer')", "arguments type error!"},
      {"brelt.isInCache('room')", "arguments type error!"},
      {"brelt.isInCache('room', 5)", "arguments type error!"},
      {"brelt.updateCache('room')", "arguments count < 2!"},
      {"brelt.updateCache(5, answer)", "argument type error!"},
      {"brelt.updateCache('room', {})", "argument type error!"},
      {"brelt.delInvalidCache('room')", "arguments type error!"},
      {"brelt.delInvalidCache('room', 'a')", "arguments type error!"},
  };
  for (const auto& [call, text] : cases) EXPECT_EQ(text, page->Throws(call)) << call;
  // Nothing to fetch: no answer at all.
  EXPECT_EQ("true", page->Json("brelt.download('/p', {data: []}, answer) === undefined"));
  EXPECT_EQ("true", page->Json("brelt.download('/p', {data: 'x'}, answer) === undefined"));
  brelt_test::PumpPending();
  EXPECT_EQ("[]", page->Json("answers"));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ContentFunctions, UpdateCacheAnswersAtOnceWithoutAppDataOrForAnUnknownType) {
  auto page = Page();
  page->Run("brelt.updateCache('room', answer);");
  EXPECT_EQ("[{\"suc\":false,\"info\":\"appdata path not set, so cahe invalid!\"}]", page->Json("answers"));
  UseAppData();
  page->Run("answers = []; brelt.updateCache('Room', answer);");
  EXPECT_EQ("[{\"suc\":false,\"info\":\"Type is error or not implemented!\"}]", page->Json("answers"));
}

TEST_F(ContentFunctions, UpdateCacheRebuildsOnlyWhenTheKeyOrTheIndexIsMissing) {
  UseAppData();
  auto page = Page();
  page->Run("brelt.updateCache('room', answer);");  // no cache folder yet
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[{\"suc\":false,\"info\":\"No local cache!\"}]", page->Json("answers"));

  // No index was built then: an index from before is not taken for one.
  const std::string listing = "[{\"suc\":true,\"info\":\"[\\n        \\\"a\\\"\\n    ]\"}]";
  WriteFile(Cache() / "a.sh3d", "");
  page->Run("answers = []; localStorage.tkRoomCache = 'stale'; brelt.updateCache('room', answer);");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ(listing, page->Json("answers"));
  EXPECT_EQ("\"a\"", page->Json("localStorage.tkRoomCache"));
  page->Run("answers = []; localStorage.tkRoomCache = 'kept'; brelt.updateCache('room', answer);");
  EXPECT_EQ("[{\"suc\":true,\"info\":\"Don't need update cache index!\"}]", page->Json("answers"));
  page->Run("answers = []; delete localStorage.tkRoomCache; brelt.updateCache('room', answer);");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ(listing, page->Json("answers"));
  EXPECT_EQ("\"a\"", page->Json("localStorage.tkRoomCache"));

  // A file the INI reader rejects: the page hears why.
  WriteFile(folder_.path() / "data/appdata/cacheversion.ini", "not ini\n");
  page->Run("answers = []; brelt.updateCache('room', answer);");
  EXPECT_EQ("false", page->Json("answers[0].suc"));
  EXPECT_NE(std::string::npos, page->Json("answers[0].info").find("cacheversion.ini")) << page->Json("answers");
  EXPECT_TRUE(boxes_->Records().empty());
}

TEST_F(ContentFunctions, DownloadAppendsOnlyFetchedIdentifiersToTheIndex) {
  UseAppData();
  auto page = Page();
  page->Run("localStorage.tkRoomCache = 'a,b';"
            "var returned = brelt.download('/rooms', {type: 'room', data: [{uuid: 'b'}, {uuid: 'c'}, 7, {uuid: '../c'}]},"
            "  function (r) { answer([r, localStorage.tkRoomCache, this === brelt]); });");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[[{\"suc\":true,\"info\":\"Download Details:3 success,1 failed!\"},\"a,b,b,c,\",true]]",
            page->Json("answers"));
  EXPECT_EQ("true", page->Json("returned"));
  // The element that is not an object is the empty identifier, fetched as such; "../c" never is.
  ASSERT_EQ(3u, server_.Requests().size());
  EXPECT_EQ("/rooms/.zip", server_.Requests()[2].path);
  // Again, now from the cache: the index stays.
  page->Run("answers = []; brelt.download('/rooms', {type: 'room', data: [{uuid: 'c'}]}, answer);");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("\"a,b,b,c,\"", page->Json("localStorage.tkRoomCache"));
  EXPECT_EQ(3u, server_.Requests().size());
  EXPECT_EQ("[true,false,false]",
            page->Json("[brelt.isInCache('room', 'c'), brelt.isInCache('texture', 'c'), brelt.isInCache('room', '../roomlib/c')]"));
}

TEST_F(ContentFunctions, ATargetFolderThatCannotBeMadeIsAnsweredAtOnce) {
  WriteFile(folder_.path() / "file", "");
  UseAppData("file/target");
  auto page = Page();
  page->Run("var returned = brelt.download('/rooms', {type: 'room', data: [{uuid: 'a'}]}, answer);");
  EXPECT_EQ("true", page->Json("returned === undefined && answers.length == 1 && !answers[0].suc"));
  EXPECT_NE(std::string::npos, page->Json("answers[0].info").find("file/target")) << page->Json("answers");
  brelt_test::PumpPending();
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ContentFunctions, DelInvalidCacheDeletesTheFilesAndDropsTheIdentifiers) {
  UseAppData();
  for (const char* name : {"b.sh3d", "b.json", "x.json", "keep.sh3d", "keep.json"}) WriteFile(Cache() / name, "");
  WriteFile(folder_.path() / "data/victim.json", "outside the cache");
  fs::create_symlink(folder_.path() / "data/victim.json", Cache() / "x.sh3d");  // the link goes, not what it names
  auto page = Page();
  // The index changes at the call: the page has no answer to wait for and
  // may be gone before the task is done.
  page->Run("localStorage.tkRoomCache = 'a,b,,b,c'; brelt.delInvalidCache('room', ['b', 'x', '../victim']);");
  EXPECT_EQ("\"a,c\"", page->Json("localStorage.tkRoomCache"));
  page->Release();
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return !fs::exists(Cache() / "b.sh3d"); }, std::chrono::seconds(60)));
  page = Page();
  for (const char* name : {"b.sh3d", "b.json", "x.json", "x.sh3d"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(Cache() / name))) << name;
  }
  EXPECT_TRUE(fs::exists(Cache() / "keep.sh3d"));
  EXPECT_TRUE(fs::exists(folder_.path() / "data/victim.json"));

  // No index stored: the files go, the index stays unset, no box.
  page->Run("delete localStorage.tkRoomCache; brelt.delInvalidCache('room', ['keep']);");
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return !fs::exists(Cache() / "keep.sh3d"); }, std::chrono::seconds(60)));
  brelt_test::PumpPending();
  EXPECT_EQ("\"undefined\"", page->Json("typeof localStorage.tkRoomCache"));
  EXPECT_TRUE(boxes_->Records().empty());
}

TEST_F(ContentFunctions, AnIndexThatCannotBeReadIsLeftAsItWas) {
  UseAppData();
  WriteFile(Cache() / "b.sh3d", "");
  WriteFile(Cache() / "b.json", "");
  auto page = Page();
  page->Run("var reads = 0;"
            "Object.defineProperty(localStorage, 'tkRoomCache', {get: function () { ++reads; throw new Error('no'); },"
            "  set: function () { answers.push('written'); }, configurable: true});"
            "brelt.delInvalidCache('room', ['b']);");
  WaitFor(*page, "reads == 2");  // at the call and again after the files went
  brelt_test::PumpPending();
  EXPECT_EQ("[]", page->Json("answers"));
  ASSERT_EQ(1u, boxes_->Records().size());
  EXPECT_EQ("run \"localStorage.cache\" error!", boxes_->Records()[0].caption);
  EXPECT_EQ("error", boxes_->Records()[0].text);
}

// A page that goes elsewhere while its index is rebuilt: the next call
// rebuilds it, instead of taking the old index for the new one.
TEST_F(ContentFunctions, ARebuildCutShortByANavigationIsDoneAgainAtTheNextCall) {
  UseAppData();
  WriteFile(Cache() / "a.sh3d", "");
  auto page = Page();
  page->Run("localStorage.tkRoomCache = 'gone'; brelt.updateCache('room', answer);");
  page->Release();
  brelt_test::PumpPending();
  page = Page();  // the page's storage outlives it: the same old index
  page->Run("localStorage.tkRoomCache = 'gone'; brelt.updateCache('room', answer);");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[{\"suc\":true,\"info\":\"[\\n        \\\"a\\\"\\n    ]\"}]", page->Json("answers"));
  EXPECT_EQ("\"a\"", page->Json("localStorage.tkRoomCache"));
}

// While the removal of an item waits (here at a box for the item before it),
// neither a download that had fetched the item before nor a rebuild of the
// index puts it back: the page that asked for the removal may be gone
// before the removal's own completion could drop it again.
TEST_F(ContentFunctions, AnItemWhoseRemovalWaitsIsIndexedByNoOne) {
  UseAppData();
  auto boxes = HoldRemovalsAtABlocker();
  brelt_test::HeldAnswers held;
  auto page = DownloadHeldAtItsSecondItem(held);
  page->Run("brelt.delInvalidCache('room', ['blocker', 'x']);");
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return boxes->shown() == 1; }, std::chrono::seconds(60)));
  held.LetGo("y");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[\"keep,y\",false]", page->Json("[localStorage.tkRoomCache, brelt.isInCache('room', 'x')]"));
  page->Run("brelt.updateCache('room', answer);");  // no key yet: a rebuild
  WaitFor(*page, "answers.length == 2");
  EXPECT_EQ("{\"suc\":true,\"info\":\"[\\n        \\\"y\\\"\\n    ]\"}", page->Json("answers[1]"));
  EXPECT_TRUE(fs::exists(Cache() / "x.sh3d"));  // still waiting
  boxes->LetGo();
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return !fs::exists(Cache() / "x.sh3d"); }, std::chrono::seconds(60)));
  EXPECT_EQ("\"y\"", page->Json("localStorage.tkRoomCache"));
}

// The index rebuilt while the page removes an item: the listing has seen the
// item, but the removal ends first and its completion finds nothing to drop.
// The cache lies on a disk of its own (a tmpfs), which lists the newest entry
// first, so the listing sees the item at once and then reads on through many
// more; the removal starts with identifiers of no item, so that it comes to
// the item after the listing has seen it.
TEST_F(ContentFunctions, AnItemRemovedWhileTheIndexIsRebuiltIsNotIndexed) {
  UseAppData();
  fs::create_directories(Cache());
  constexpr int kItems = 20000;
  brelt_test::SmallDisk disk(64 << 20, 2 * kItems, Cache());
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  for (int i = 0; i < kItems; ++i) WriteFile(Cache() / (std::to_string(i) + ".sh3d"), "");
  WriteFile(Cache() / "x.json", "{}");
  WriteFile(Cache() / "x.sh3d", "");
  std::string others;
  for (int i = 0; i < 300; ++i) others += "'none" + std::to_string(i) + "',";
  auto page = Page();
  page->Run(CountingStorage("old") +
            "brelt.updateCache('room', answer); brelt.delInvalidCache('room', [" + others + "'x']);");
  // The removal writes at the call and at its end, the rebuild once.
  WaitFor(*page, "answers.length == 1 && writes == 3");
  EXPECT_FALSE(fs::exists(Cache() / "x.sh3d"));
  EXPECT_EQ("[false,false,20000]",
            page->Json("[brelt.isInCache('room', 'x'), localStorage.tkRoomCache.split(',').indexOf('x') >= 0,"
                       " localStorage.tkRoomCache.split(',').length]"));
}

// The page drops a stale item and asks for it again at once, as it must
// without an answer to wait for: the removal comes first, so the item is
// fetched anew instead of the stale copy being served from the cache.
TEST_F(ContentFunctions, AnItemRemovedAndAskedForAgainIsFetchedAnew) {
  UseAppData();
  WriteFile(Cache() / "x.sh3d", "stale scene");
  WriteFile(Cache() / "x.json", "{}");
  auto boxes = HoldRemovalsAtABlocker();
  brelt_test::HeldAnswers held;
  HoldArchive(held, "w");
  auto page = Page();
  page->Run("localStorage.tkRoomCache = 'x';"
            "brelt.delInvalidCache('room', ['blocker', 'x']);"
            "brelt.download('/rooms', {type: 'room', data: [{uuid: 'w'}, {uuid: 'x'}]}, answer);");
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return boxes->shown() == 1; }, std::chrono::seconds(60)));
  // To the page the stale item is gone at once, though its files are still there.
  EXPECT_TRUE(fs::exists(Cache() / "x.sh3d"));
  EXPECT_EQ("[\"\",false]", page->Json("[localStorage.tkRoomCache, brelt.isInCache('room', 'x')]"));
  // The download is under way, at the item before the stale one, when the removal goes on.
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(60)));
  held.LetGo("w");
  EXPECT_TRUE(brelt_test::PumpUntil(
      [&] { return fs::exists(Cache() / "w.json") && fs::exists(folder_.path() / "target/w.json"); },
      std::chrono::seconds(60)));
  boxes->LetGo();
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[{\"suc\":true,\"info\":\"Download Details:2 success,0 failed!\"}]", page->Json("answers"));
  EXPECT_EQ("scene", brelt_test::ReadFile(folder_.path() / "target/x.sh3d"));
  EXPECT_EQ("scene", brelt_test::ReadFile(Cache() / "x.sh3d"));
  EXPECT_EQ(2u, server_.Requests().size());
  EXPECT_EQ("[\"w,x\",true]", page->Json("[localStorage.tkRoomCache, brelt.isInCache('room', 'x')]"));
}

// The page removes a stale item among others and fetches it again at once.
// The removal is done with the item but not yet with the others (it stops at
// a box for the item after it) when the download could fetch the item anew:
// the removal's answer, which comes last, must not take the fresh item out
// of the index, or the page would never learn that it is in the cache (a
// cache hit is not indexed).
TEST_F(ContentFunctions, AnItemFetchedAgainWhileItsRemovalGoesOnStaysIndexed) {
  UseAppData();
  WriteFile(Cache() / "x.sh3d", "stale scene");
  WriteFile(Cache() / "x.json", "{}");
  auto boxes = HoldRemovalsAtABlocker();
  auto page = Page();
  page->Run(CountingStorage("x") + "brelt.delInvalidCache('room', ['x', 'blocker']);");
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return boxes->shown() == 1; }, std::chrono::seconds(60)));
  EXPECT_FALSE(fs::exists(Cache() / "x.sh3d"));
  page->Run("brelt.download('/rooms', {type: 'room', data: [{uuid: 'x'}]}, answer);");
  // Time for the download to be done before the removal, which it may be.
  brelt_test::PumpUntil([&] { return page->Json("answers.length") == "1"; }, std::chrono::seconds(3));
  boxes->LetGo();
  // The removal writes at the call and at its end, the download once.
  WaitFor(*page, "answers.length == 1 && writes == 3");
  EXPECT_EQ("scene", brelt_test::ReadFile(Cache() / "x.sh3d"));
  EXPECT_EQ("[\"x\",true]", page->Json("[localStorage.tkRoomCache, brelt.isInCache('room', 'x')]"));
}

// An item that the page removes from the cache after its download has cached
// it, while the download goes on with other items: the download's answer
// comes last and must not put the item back into the index.
TEST_F(ContentFunctions, AnItemRemovedWhileItsDownloadGoesOnIsNotIndexed) {
  UseAppData();
  brelt_test::HeldAnswers held;
  auto page = DownloadHeldAtItsSecondItem(held);
  page->Run("brelt.delInvalidCache('room', ['x']); var writes_at_call = writes;");
  WaitFor(*page, "writes > writes_at_call");  // the removal's own completion
  EXPECT_FALSE(fs::exists(Cache() / "x.sh3d"));
  held.LetGo("y");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[{\"suc\":true,\"info\":\"Download Details:2 success,0 failed!\"}]", page->Json("answers"));
  EXPECT_EQ("[\"keep,y\",false,true]",
            page->Json("[localStorage.tkRoomCache, brelt.isInCache('room', 'x'), brelt.isInCache('room', 'y')]"));
}

// A removal waits in line for one type's cache; an item of the same
// identifier in another type's cache is no part of it. For that other type
// it stays in the cache, and a rebuild of that type's index keeps it.
TEST_F(ContentFunctions, ARemovalFromOneTypesCacheLeavesTheSameIdentifierOfAnotherType) {
  UseAppData();
  const fs::path apartments = folder_.path() / "data/apartment";
  WriteFile(apartments / "x.sh3d", "apartment");
  WriteFile(apartments / "x.json", "{}");
  auto boxes = HoldRemovalsAtABlocker();
  auto page = Page();
  page->Run("brelt.delInvalidCache('room', ['blocker', 'x']);");
  EXPECT_TRUE(brelt_test::PumpUntil([&] { return boxes->shown() == 1; }, std::chrono::seconds(60)));
  EXPECT_EQ("[false,true]", page->Json("[brelt.isInCache('room', 'x'), brelt.isInCache('sroom', 'x')]"));
  page->Run("brelt.updateCache('sroom', answer);");  // no key yet: a rebuild
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("\"x\"", page->Json("localStorage.tkApartmentCache")) << page->Json("answers");
}

// Another window on the same cache and storage downloads an item while this
// page's rebuild lists the cache folder: the item reaches the cache after the
// listing has passed it, and the other window's answer puts it into the
// index before the rebuild writes its own. The rebuilt index keeps it, as it
// is in the cache, and still drops what is not.
TEST_F(ContentFunctions, AnItemCachedAndIndexedWhileTheFolderIsListedStaysInTheRebuiltIndex) {
  UseAppData();
  WriteFile(Cache() / "a.sh3d", "");
  WriteFile(Cache() / "a.json", "{}");
  auto page = Page();
  page->Run("localStorage.tkRoomCache = 'gone';");
  brelt_test::PumpPending();
  page->Run("brelt.updateCache('room', answer);");
  // The listing is done once the rebuild's answer waits to be run here.
  ASSERT_TRUE(brelt_test::WaitUntil([] { return g_main_context_pending(nullptr) != 0; }, std::chrono::seconds(60)));
  WriteFile(Cache() / "z.sh3d", "scene");
  WriteFile(Cache() / "z.json", "{}");
  page->Run("localStorage.tkRoomCache = 'gone,z';");
  WaitFor(*page, "answers.length == 1");
  EXPECT_EQ("[true,\"a,z\"]", page->Json("[answers[0].suc, localStorage.tkRoomCache]"));
}

}  // namespace
