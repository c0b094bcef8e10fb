// The per-item work of a content download against the loopback test server
// and the real 7za: items land unpacked in the target folder and the cache,
// cache hits need no request, and every bad item (unusable identifier, an
// error status, a broken-off or broken archive, a refused connection, a cache
// that cannot hold it) fails alone without a half item counted as a success.
#include "services/content_download.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/message_box.h"
#include "services/app_paths.h"
#include "tests/support/current_folder.h"
#include "tests/support/deep_tree.h"
#include "tests/support/held_answers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/processes_mentioning.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::ReadFile;

// A room item: <id>.sh3d and <id>.json.
std::string RoomArchive(const brelt_test::TempFolder& work, const std::string& id) {
  // The server answers requests at once; two of them must not build the
  // archive in one file, where one would read it while the other rewrites it.
  static std::atomic<int> made{0};
  const std::string path = work / ("made-" + std::to_string(made++) + ".zip");
  brelt_test::WriteZip(path, {{id + ".sh3d", "scene " + id}, {id + ".json", "{}"}});
  return ReadFile(path);
}


class ContentDownloadTest : public ::testing::Test {
 protected:
  ContentDownloadTest() : here_(work_.path()) {
    AppPaths::SetRoot(std::string(BRELT_PROGRAM_DIR) + "/brelt");
    server_.Fallback([this](const HttpRequest& request) {
      const std::string id = fs::path(request.path).stem().string();
      HttpResponse response;
      if (id == "missing") return HttpResponse::Text(404, "not here");
      if (id == "big") return BigArchive();
      response.body = id == "broken" ? std::string("PK\3\4 not really a zip") : RoomArchive(work_, id);
      if (id == "hollow") {  // a good archive that does not hold the item
        brelt_test::WriteZip(work_ / "hollow-made.zip", {{"readme.txt", "no item here"}});
        response.body = ReadFile(work_ / "hollow-made.zip");
      }
      if (id == "nested") {  // an item with a folder of parts
        brelt_test::WriteZip(work_ / "nested-made.zip", {{"nested.sh3d", "scene"}, {"nested.json", "{}"},
                                                         {"parts/one", "part"}});
        response.body = ReadFile(work_ / "nested-made.zip");
      }
      if (id == "deep") {  // an item with parts far down
        brelt_test::WriteZip(work_ / "deep-made.zip", {{"deep.sh3d", "scene"}, {"deep.json", "{}"},
                                                       {DeepPart(), "bottom"}});
        response.body = ReadFile(work_ / "deep-made.zip");
      }
      if (id == "cut") response.drop_after = 20;
      if (id == "slow") response.delay = std::chrono::milliseconds(300);
      return response;
    });
  }

  // The part of the item "deep": 100 levels down, more than the files that
  // its test lets be open at once.
  static std::string DeepPart() {
    std::string path = "parts/";
    for (int level = 0; level < 100; ++level) path += "d/";
    return path + "bottom";
  }

  ContentDownload Download(const std::string& folder, std::optional<fs::path> cache) {
    return ContentDownload(server_.Url("/items"), fs::path(folder), std::move(cache), "room");
  }
  size_t Requests(const std::string& id) const {
    size_t count = 0;
    for (const auto& request : server_.Requests()) count += request.path == "/items/" + id + ".zip";
    return count;
  }

  // The item "big": its description first, then a scene large enough that
  // unpacking it takes a while.
 public:
  static constexpr size_t kBigSize = 96 << 20;
 protected:
  HttpResponse BigArchive() {
    std::lock_guard<std::mutex> lock(big_mutex_);
    if (big_archive_.empty()) {
      const std::string path = work_ / "big-made.zip";
      brelt_test::WriteZip(path, {{"big.json", "{}"}, {"big.sh3d", std::string(kBigSize, 'b')}});
      big_archive_ = ReadFile(path);
    }
    HttpResponse response;
    response.body = big_archive_;
    return response;
  }

  // Runs the download of "big" into the target folder and the cache in a child
  // of its own process group, and kills the group with SIGKILL as soon as
  // `half_written` holds; up to five attempts, each after `prepare`. False
  // when the moment was never caught.
  bool KillTheDownloadOfBigWhen(const std::function<void()>& prepare, const std::function<bool()>& half_written) {
    BigArchive();  // made before the child starts, so that the child only fetches
    for (int attempt = 0; attempt < 5; ++attempt) {
      prepare();
      const pid_t child = fork();
      if (child < 0) return false;
      if (child == 0) {
        setpgid(0, 0);  // the archiver runs in this group and dies with the run
        Download(target_, cache_).Run({"big"});
        _exit(0);
      }
      setpgid(child, child);
      // The run goes on in short steps and is looked at while it stands, so
      // that a loaded machine cannot let it write the file whole unseen.
      int status = 0;
      bool caught = false;
      while (!caught && kill(-child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child &&
             WIFSTOPPED(status)) {
        caught = half_written();
        if (!caught) {
          kill(-child, SIGCONT);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      if (caught) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        return true;
      }
    }
    return false;
  }

  brelt_test::TempFolder work_;
  std::mutex big_mutex_;
  std::string big_archive_;
  brelt_test::CurrentFolder here_;
  brelt_test::HttpTestServer server_;
  platform::ScopedMessageBoxRecorder boxes_;
  std::string target_ = work_ / "target";
  fs::path cache_ = work_.path() / "roomlib";
};

TEST_F(ContentDownloadTest, GoodItemsLandInTargetAndCacheAndBadOnesFailAlone) {
  const std::vector<std::string> ids{"a",  "missing", "cut", "broken", "..", ".", "x/y", std::string("n\0l", 3),
                                     "b"};
  ContentDownloadResult result = Download(target_, cache_).Run(ids);
  EXPECT_EQ(2u, result.successes);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), result.fetched);
  for (const std::string id : {"a", "b"}) {
    EXPECT_EQ("scene " + id, ReadFile(fs::path(target_) / (id + ".sh3d")));
    EXPECT_EQ("scene " + id, ReadFile(cache_ / (id + ".sh3d")));
    EXPECT_TRUE(fs::exists(cache_ / (id + ".json")));
    EXPECT_FALSE(fs::exists(fs::path(target_) / (id + ".zip")));
  }
  // Unusable identifiers never reach the server; the others were asked once.
  EXPECT_EQ(5u, server_.Requests().size());
  for (const std::string id : {"missing", "cut"}) EXPECT_FALSE(fs::exists(fs::path(target_) / (id + ".zip")));
  // A broken archive stays in the target folder for a look, and nothing of it is cached.
  EXPECT_TRUE(fs::exists(fs::path(target_) / "broken.zip"));
  EXPECT_FALSE(fs::exists(cache_ / "broken.json"));

  bool suc = false;
  EXPECT_EQ("Download Details:2 success,7 failed!", DownloadSummary(result.successes, ids.size(), suc));
  EXPECT_TRUE(suc);
  EXPECT_EQ("Download failed!", DownloadSummary(0, 3, suc));
  EXPECT_FALSE(suc);
}

// Identifiers with odd bytes and of the longest length a name allows keep
// their names in the target folder and the cache, and come from the cache
// under them; one a name cannot hold fails alone, without a request.
TEST_F(ContentDownloadTest, OddAndLongIdentifiersKeepTheirNames) {
  const std::vector<std::string> ids{"quote\"d", "pipe|d", "-dash", "\xc3\xbcml", std::string(250, 'l')};
  ContentDownloadResult result = Download(target_, cache_).Run(ids);
  EXPECT_EQ(ids, result.fetched);
  const std::string other = work_ / "other";
  result = Download(other, cache_).Run(ids);
  EXPECT_EQ(ids.size(), result.successes);
  EXPECT_TRUE(result.fetched.empty());
  for (const std::string& id : ids) {
    for (const fs::path& folder : {fs::path(target_), cache_, fs::path(other)}) {
      EXPECT_EQ("scene " + id, ReadFile(folder / (id + ".sh3d"))) << id << " in " << folder;
    }
  }
  EXPECT_EQ(0u, Download(target_, cache_).Run({std::string(251, 'l')}).successes);
  EXPECT_EQ(ids.size(), server_.Requests().size());
}

TEST_F(ContentDownloadTest, CachedItemsAreCopiedWithoutARequest) {
  Download(target_, cache_).Run({"a", "b"});
  fs::remove_all(target_);
  const std::string other = work_ / "other";
  ContentDownloadResult result = Download(other, cache_).Run({"a", "b"});
  EXPECT_EQ(2u, result.successes);
  EXPECT_TRUE(result.fetched.empty());
  EXPECT_EQ("scene a", ReadFile(fs::path(other) / "a.sh3d"));
  EXPECT_TRUE(fs::exists(fs::path(other) / "b.json"));
  EXPECT_EQ(1u, Requests("a"));
  // The cache folder itself as the target: nothing to copy, nothing lost, a
  // new item unpacked once.
  result = Download(cache_.string() + "/", cache_).Run({"a", "c"});
  EXPECT_EQ(2u, result.successes);
  EXPECT_EQ((std::vector<std::string>{"c"}), result.fetched);
  EXPECT_EQ("scene a", ReadFile(cache_ / "a.sh3d"));
  EXPECT_EQ("scene c", ReadFile(cache_ / "c.sh3d"));
  EXPECT_FALSE(fs::exists(cache_ / "c.zip"));
  EXPECT_EQ(1u, Requests("a"));
}

TEST_F(ContentDownloadTest, WithoutACacheOnlyTheTargetGetsTheItem) {
  ContentDownloadResult result = Download(target_, std::nullopt).Run({"a", "a"});
  EXPECT_EQ(2u, result.successes);
  EXPECT_EQ(2u, Requests("a"));
  EXPECT_TRUE(fs::exists(fs::path(target_) / "a.sh3d"));
  EXPECT_FALSE(fs::exists(cache_));
}

TEST_F(ContentDownloadTest, AnItemTheCacheCannotHoldSucceedsButIsNotIndexed) {
  brelt_test::WriteFile(cache_, "a file where the cache folder belongs");
  ContentDownloadResult result = Download(target_, cache_).Run({"a"});
  EXPECT_EQ(1u, result.successes);
  EXPECT_TRUE(result.fetched.empty());
  EXPECT_TRUE(fs::exists(fs::path(target_) / "a.sh3d"));
}

// The target and the cache below a folder whose name 7-Zip would read as a
// pattern, with an entry in the target that cannot be looked at (a link
// that leads nowhere, as the files of the target's unpacking that come and go
// while the cache copy is unpacked beside it): every item is cached and
// indexed.
TEST_F(ContentDownloadTest, ItemsBelowAFolderNamedLikeAPatternAreCached) {
  const fs::path odd = work_.path() / "why? *";
  fs::create_directories(odd / "target");
  fs::create_symlink(work_.path() / "nowhere", odd / "target" / "gone");
  const ContentDownloadResult result = Download((odd / "target").string(), odd / "roomlib").Run({"a", "b"});
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), result.fetched);
  for (const std::string id : {"a", "b"}) {
    EXPECT_EQ("scene " + id, ReadFile(odd / "target" / (id + ".sh3d")));
    EXPECT_EQ("scene " + id, ReadFile(odd / "roomlib" / (id + ".sh3d")));
  }
}

// An archive that unpacks but does not hold the item's files leaves nothing in
// the cache, so the item must not go into the index as cached.
TEST_F(ContentDownloadTest, AnArchiveWithoutTheItemIsNotIndexed) {
  for (const fs::path& target : {fs::path(target_), cache_}) {
    ContentDownloadResult result = Download(target.string(), cache_).Run({"hollow", "a"});
    EXPECT_EQ(2u, result.successes) << target;
    EXPECT_EQ((std::vector<std::string>{"a"}), result.fetched) << target;
    EXPECT_EQ("no item here", ReadFile(target / "readme.txt")) << target;
    fs::remove_all(cache_);
  }
}

// A cache or a target folder on a disk that is really full: no file can be
// made there, or files can be made but take no byte. A full cache costs only
// the caching (the item is not indexed, and nothing half of it is left in the
// cache); a full target fails the item without a half item there. Once space
// is free, the next run fetches and caches the item whole.
TEST_F(ContentDownloadTest, AFullDiskLeavesNoHalfItemAndTheNextRunWorks) {
  struct Case {
    const char* what;
    bool cache_full;  // else the target is full
    bool files;       // the disk has no file left either
  };
  const Case cases[] = {{"a full cache", true, true}, {"a cache without bytes", true, false},
                        {"a full target", false, true}, {"a target without bytes", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    brelt_test::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path cache = c.cache_full ? disk.path() / "roomlib" : work_.path() / c.what;
    const fs::path target = c.cache_full ? work_.path() / c.what : disk.path() / "target";
    fs::create_directories(cache);
    fs::create_directories(target);
    Download(target.string(), cache).Run({"old"});
    disk.Fill(c.files);

    const ContentDownloadResult result = Download(target.string(), cache).Run({"a", "nested"});
    EXPECT_EQ(c.cache_full ? 2u : 0u, result.successes);
    EXPECT_TRUE(result.fetched.empty());
    const std::vector<std::string> old_item{"old.json", "old.sh3d"};
    EXPECT_EQ(old_item, brelt_test::NamesIn(c.cache_full ? cache : target));
    if (c.cache_full) {
      EXPECT_EQ("part", ReadFile(target / "parts/one"));
    } else {
      EXPECT_EQ(old_item, brelt_test::NamesIn(cache));
    }

    disk.Free();
    const ContentDownloadResult again = Download(target.string(), cache).Run({"a", "nested"});
    EXPECT_EQ(2u, again.successes);
    EXPECT_EQ((std::vector<std::string>{"a", "nested"}), again.fetched);
    EXPECT_EQ("scene a", ReadFile(cache / "a.sh3d"));
    EXPECT_EQ("part", ReadFile(cache / "parts/one"));
    EXPECT_EQ("scene a", ReadFile(target / "a.sh3d"));
    EXPECT_EQ("part", ReadFile(target / "parts/one"));
    EXPECT_EQ((std::vector<std::string>{"a.json", "a.sh3d", "nested.json", "nested.sh3d", "old.json", "old.sh3d",
                                        "parts"}),
              brelt_test::NamesIn(c.cache_full ? cache : target));
  }
}

TEST_F(ContentDownloadTest, ATargetThatIsNoFolderFailsEveryItem) {
  brelt_test::WriteFile(target_, "a file where the target folder belongs");
  ContentDownloadResult result = Download(target_, cache_).Run({"a", "b"});
  EXPECT_EQ(0u, result.successes);
  EXPECT_FALSE(fs::exists(cache_ / "a.sh3d"));
  EXPECT_EQ("a file where the target folder belongs", ReadFile(target_));
}

TEST_F(ContentDownloadTest, ARefusedConnectionFailsTheItem) {
  const std::string url = server_.Url("/items");
  server_.Stop();
  ContentDownloadResult result = ContentDownload(url, target_, cache_, "room").Run({"a"});
  EXPECT_EQ(0u, result.successes);
  EXPECT_FALSE(fs::exists(fs::path(target_) / "a.zip"));
}

TEST_F(ContentDownloadTest, TwoDownloadsOfOneItemAtOnceFetchItOnce) {
  ContentDownloadResult first, second;
  std::thread one([&] { first = Download(target_, cache_).Run({"slow"}); });
  std::thread two([&] { second = Download(work_ / "other", cache_).Run({"slow"}); });
  one.join();
  two.join();
  EXPECT_EQ(1u, first.successes);
  EXPECT_EQ(1u, second.successes);
  EXPECT_EQ(1u, Requests("slow"));
  EXPECT_EQ(1u, first.fetched.size() + second.fetched.size());
  EXPECT_EQ("scene slow", ReadFile(fs::path(target_) / "slow.sh3d"));
  EXPECT_EQ("scene slow", ReadFile(work_.path() / "other/slow.sh3d"));
}

// Whether "big.sh3d", or a side file copying it, below `folder` is being
// written: larger than the tests' small files, and not yet whole.
bool HalfWrittenSceneBelow(const fs::path& folder) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != "big.sh3d" && name.rfind(".update-", 0) != 0) continue;
    const uintmax_t size = fs::file_size(it->path(), error);
    if (!error && size > (64 << 10) && size < ContentDownloadTest::kBigSize) return true;
  }
  return false;
}

// A run killed (with its archiver) while the cache copy is being unpacked
// must not leave an item that the next run takes from the cache half.
TEST_F(ContentDownloadTest, ARunKilledWhileCachingLeavesNoHalfItemInTheCache) {
  ASSERT_TRUE(KillTheDownloadOfBigWhen(
      [this] {
        fs::remove_all(cache_);
        fs::remove_all(target_);
      },
      [this] { return HalfWrittenSceneBelow(cache_); }))
      << "the cache copy was never seen half written";

  const fs::path second = work_.path() / "second";
  ContentDownloadResult result = Download(second.string(), cache_).Run({"big"});
  EXPECT_EQ(1u, result.successes);
  EXPECT_EQ(kBigSize, fs::file_size(second / "big.sh3d"));
  EXPECT_EQ(kBigSize, fs::file_size(cache_ / "big.sh3d"));
}

// A link or a FIFO standing at an item's name in the target folder is
// replaced by the item, whether it comes from the cache or the server; the
// file a link leads to outside stays as it was, and nothing waits on a FIFO.
TEST_F(ContentDownloadTest, LinksAndFifosAtTheItemsNamesInTheTargetAreReplacedNotWrittenThrough) {
  Download(work_ / "first", cache_).Run({"a"});
  const fs::path target = target_;
  const fs::path outside = work_ / "outside.sh3d";
  brelt_test::WriteFile(outside, "precious");
  fs::create_directories(target);
  for (const std::string id : {"a", "b"}) {
    fs::create_symlink(outside, target / (id + ".sh3d"));
    ASSERT_EQ(0, mkfifo((target / (id + ".json")).c_str(), 0600));
  }
  const ContentDownloadResult result = Download(target_, cache_).Run({"a", "b"});
  EXPECT_EQ(2u, result.successes);
  EXPECT_EQ((std::vector<std::string>{"b"}), result.fetched);
  EXPECT_EQ("precious", ReadFile(outside));
  for (const std::string id : {"a", "b"}) {
    EXPECT_FALSE(fs::is_symlink(target / (id + ".sh3d"))) << id;
    EXPECT_EQ("scene " + id, ReadFile(target / (id + ".sh3d")));
    ASSERT_TRUE(fs::is_regular_file(target / (id + ".json"))) << id;  // reading a FIFO would wait
    EXPECT_EQ("{}", ReadFile(target / (id + ".json")));
  }
}

// A cached item that is a folder is copied as a tree; a link in it that leads
// back up (or anywhere else) is no sub-folder to walk.
TEST_F(ContentDownloadTest, ACachedFolderIsCopiedWithoutWalkingItsLinks) {
  brelt_test::WriteFile(cache_ / "a.sh3d/part", "scene a");
  brelt_test::WriteFile(cache_ / "a.json", "{}");
  fs::create_symlink(".", cache_ / "a.sh3d/loop");
  fs::create_symlink(cache_, cache_ / "a.sh3d/cache");
  const ContentDownloadResult result = Download(target_, cache_).Run({"a"});
  EXPECT_EQ(1u, result.successes);
  EXPECT_EQ(0u, Requests("a"));
  EXPECT_EQ((std::vector<std::string>{"a.json", "part"}), brelt_test::NamesIn(target_));
}

// An item deeper than the files that may be open at once is unpacked, moved
// over its earlier copy and cleared up after like any other.
TEST_F(ContentDownloadTest, AnItemDeeperThanTheOpenFileLimitReplacesItsEarlierCopy) {
  for (int run = 0; run < 2; ++run) {
    ContentDownloadResult result;
    {
      const brelt_test::OpenFileLimit limit(60);
      result = Download(target_, std::nullopt).Run({"deep"});
    }
    EXPECT_EQ(1u, result.successes) << run;
    EXPECT_EQ("bottom", ReadFile(fs::path(target_) / DeepPart())) << run;
    EXPECT_EQ((std::vector<std::string>{"deep.json", "deep.sh3d", "parts"}), brelt_test::NamesIn(target_)) << run;
  }
}

// A link at the name of an item's folder in the target folder leads nowhere
// the item is written, whether the item is fetched or comes from the cache:
// the folder it names outside stays empty. Either way a real folder takes
// the link's place, as the file takes the place of a link at a file's name.
TEST_F(ContentDownloadTest, ALinkAtAFoldersNameInTheTargetIsNotWrittenThrough) {
  const fs::path outside = work_ / "outside";
  fs::create_directories(outside);
  fs::create_directories(target_);
  fs::create_symlink(outside, fs::path(target_) / "parts");
  EXPECT_EQ(1u, Download(target_, cache_).Run({"nested"}).successes);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::is_symlink(fs::path(target_) / "parts"));
  EXPECT_EQ("part", ReadFile(fs::path(target_) / "parts/one"));
  fs::remove_all(fs::path(target_) / "parts");
  fs::create_symlink(outside, fs::path(target_) / "parts");

  brelt_test::WriteFile(cache_ / "a.sh3d/parts/part", "scene a");
  brelt_test::WriteFile(cache_ / "a.json", "{}");
  const ContentDownloadResult result = Download(target_, cache_).Run({"a"});
  EXPECT_EQ(1u, result.successes);
  EXPECT_EQ(0u, Requests("a"));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::is_symlink(fs::path(target_) / "parts"));
  EXPECT_EQ("scene a", ReadFile(fs::path(target_) / "parts/part"));
}

// A fetch killed while it unpacks the item into a target folder that held an
// earlier copy leaves that copy or the whole new one, never a short scene.
TEST_F(ContentDownloadTest, ARunKilledWhileUnpackingLeavesNoShortSceneInTheTarget) {
  const fs::path target = target_;
  ASSERT_TRUE(KillTheDownloadOfBigWhen(
      [&] {
        fs::remove_all(cache_);
        fs::remove_all(target);
        brelt_test::WriteFile(target / "big.sh3d", "old scene");
        brelt_test::WriteFile(target / "big.json", "{}");
      },
      [&] { return HalfWrittenSceneBelow(target); }))
      << "the scene was never seen half written";
  const uintmax_t size = fs::file_size(target / "big.sh3d");
  EXPECT_TRUE(size == std::string("old scene").size() || size == kBigSize) << size;
}

// A cache hit killed while it copies the item into a target folder that held
// an earlier copy must leave that copy or the whole new one, never a short
// scene beside the description; the next run puts the item there whole and
// leaves nothing else behind.
TEST_F(ContentDownloadTest, ARunKilledWhileCopyingFromTheCacheLeavesNoShortSceneInTheTarget) {
  ASSERT_EQ(1u, Download(work_ / "first", cache_).Run({"big"}).fetched.size());
  const fs::path target = target_;
  ASSERT_TRUE(KillTheDownloadOfBigWhen(
      [&] {
        fs::remove_all(target);
        brelt_test::WriteFile(target / "big.sh3d", "old scene");
        brelt_test::WriteFile(target / "big.json", "{}");
      },
      [&] { return HalfWrittenSceneBelow(target); }))
      << "the copy was never seen half written";
  const uintmax_t size = fs::file_size(target / "big.sh3d");
  EXPECT_TRUE(size == std::string("old scene").size() || size == kBigSize) << size;

  const ContentDownloadResult result = Download(target_, cache_).Run({"big"});
  EXPECT_EQ(1u, result.successes);
  EXPECT_TRUE(result.fetched.empty());
  EXPECT_EQ(kBigSize, fs::file_size(target / "big.sh3d"));
  EXPECT_EQ((std::vector<std::string>{"big.json", "big.sh3d"}), brelt_test::NamesIn(target));
  EXPECT_EQ(1u, Requests("big"));
}

// Two processes fetching one item into one target folder and one cache at
// the same time: each gets the item whole, and neither takes the archive
// away from under the other.
TEST_F(ContentDownloadTest, TwoProcessesFetchingOneItemAtOnceBothSucceed) {
  for (int round = 0; round < 8; ++round) {
    fs::remove_all(cache_);
    fs::remove_all(target_);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const ContentDownloadResult result = Download(target_, cache_).Run({"slow"});
        _exit(result.successes == 1 && result.fetched.size() == 1 ? 0 : 1);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    EXPECT_EQ("scene slow", ReadFile(fs::path(target_) / "slow.sh3d"));
    EXPECT_EQ("scene slow", ReadFile(cache_ / "slow.sh3d"));
    EXPECT_TRUE(fs::exists(cache_ / "slow.json"));
    EXPECT_EQ((std::vector<std::string>{"slow.json", "slow.sh3d"}), brelt_test::NamesIn(target_));
  }
}

// The form of a fetch's work that `name` has (its partial download, its
// archive, an unpack folder), as the start of the name; empty for any other name.
std::string WorkForm(const std::string& name) {
  static const std::regex kForms(R"(^(?:(\.part-)[0-9a-f]{16}|(\.archive-)[0-9a-f]{16}\.zip|(\.unpack-)[0-9a-f]{16})$)");
  std::smatch match;
  return std::regex_match(name, match, kForms) ? match[1].str() + match[2].str() + match[3].str() : std::string();
}

// The names of the work directly in `folder`, sorted.
std::vector<std::string> WorkIn(const fs::path& folder) {
  std::vector<std::string> work;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!WorkForm(name).empty()) work.push_back(name);
  }
  std::sort(work.begin(), work.end());
  return work;
}

// The forms of the work directly in `folder`, in the order of the names.
std::vector<std::string> WorkFormsIn(const fs::path& folder) {
  std::vector<std::string> forms;
  for (const std::string& name : WorkIn(folder)) forms.push_back(WorkForm(name));
  return forms;
}

// True when no process holds a lock on the folder at this moment (or it is missing).
bool NoOneLocks(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return true;
  const bool free = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  close(descriptor);
  return free;
}

// True when an unpack folder in `folder` holds the big scene, whole or not.
bool UnpackingBelow(const fs::path& folder) {
  for (const std::string& name : WorkIn(folder)) {
    if (WorkForm(name) == ".unpack-" && fs::exists(folder / name / "big.sh3d")) return true;
  }
  return false;
}

// The archiver process that unpacks into an unpack folder in `folder`: it
// runs there and unpacks into "."; 0 when none runs.
pid_t ArchiverUnpackingIn(const fs::path& folder) {
  for (const pid_t archiver : brelt_test::ProcessesMentioning("-o.")) {
    std::error_code gone;  // an archiver that has ended meanwhile is none
    const fs::path working = fs::read_symlink("/proc/" + std::to_string(archiver) + "/cwd", gone);
    if (!gone && working.parent_path() == folder && WorkForm(working.filename().string()) == ".unpack-") {
      return archiver;
    }
  }
  return 0;
}

// Holds the unpacking of "big" under way in two folders at once: each
// archiver is stopped as soon as its unpack folder holds the scene, so that
// neither can end before the other has begun, however a loaded machine
// schedules them. A SIGKILL or SIGCONT of the run's group ends the hold.
class UnpackingHold {
 public:
  UnpackingHold(fs::path one, fs::path other) : folders_{std::move(one), std::move(other)} {}

  // True once both archivers are stopped with the scene begun. Should one
  // folder's item come whole before its archiver was caught, the moment is
  // lost: the other archiver goes on, so that the run can end, and this
  // stays false until Reset.
  bool Held() {
    if (lost_) return false;
    for (const fs::path& folder : folders_) {
      if (!held_.count(folder) && UnpackingBelow(folder)) HoldArchiverIn(folder);
      if (!held_.count(folder) && fs::exists(folder / "big.json")) LetGo();
    }
    return !lost_ && held_.size() == folders_.size();
  }
  void Reset() {
    held_.clear();
    lost_ = false;
  }

 private:
  void HoldArchiverIn(const fs::path& folder) {
    const pid_t archiver = ArchiverUnpackingIn(folder);
    if (archiver > 0 && kill(archiver, SIGSTOP) == 0) held_[folder] = archiver;
  }
  void LetGo() {
    for (const auto& [folder, archiver] : held_) kill(archiver, SIGCONT);
    lost_ = true;
  }

  std::vector<fs::path> folders_;
  std::map<fs::path, pid_t> held_;
  bool lost_ = false;
};

bool HoldsPartialDownload(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (WorkForm(it->path().filename().string()) == ".part-" && fs::file_size(it->path(), error) > 0) return true;
  }
  return false;
}

// Runs killed while the archive arrives and while it is unpacked leave their
// work in the target folder and the cache, hidden and never read; the next
// run there removes it, and nothing else: not the items, the user's files,
// other hidden names, nor what a link at a work name leads to.
TEST_F(ContentDownloadTest, WhatKilledRunsLeftGoesAtTheNextRunAndNothingElse) {
  const fs::path target = target_;
  const fs::path outside = work_.path() / "outside";
  const std::vector<std::string> others{".archive-0123456789abcdeg.zip", ".hidden", ".part-0123456789ABCDEF",
                                        ".unpack-notmine", "notes.txt"};
  const auto plant = [&] {
    fs::remove_all(target);
    fs::remove_all(cache_);
    for (const std::string& name : others) brelt_test::WriteFile(target / name, "the user's");
    fs::remove(target / ".unpack-notmine");
    brelt_test::WriteFile(target / ".unpack-notmine/file", "the user's");
    brelt_test::WriteFile(cache_ / "keep.txt", "the user's");
    brelt_test::WriteFile(outside / "precious", "precious");
    fs::create_symlink(outside, target / ".unpack-0123456789abcdef");
  };
  // The archive stops after its first megabyte until the run is killed, so
  // that the partial download is there however slow the machine.
  server_.Route("GET", "/items/big.zip", [this](const HttpRequest&) {
    HttpResponse response = BigArchive();
    response.stall_after = 1 << 20;
    return response;
  });
  ASSERT_TRUE(KillTheDownloadOfBigWhen(plant, [&] { return HoldsPartialDownload(target); }))
      << "the download was never seen half done";
  server_.Route("GET", "/items/big.zip", [this](const HttpRequest&) { return BigArchive(); });
  // The run cleared the link planted at a work name on its start, not what it leads to.
  EXPECT_EQ((std::vector<std::string>{".part-"}), WorkFormsIn(target));
  EXPECT_EQ("precious", ReadFile(outside / "precious"));

  // The next run starts by clearing the partial download; killed in turn
  // while it unpacks, it leaves its archive and an unpack folder in each folder.
  UnpackingHold unpacking(target, cache_);
  ASSERT_TRUE(KillTheDownloadOfBigWhen([&] { unpacking.Reset(); }, [&] { return unpacking.Held(); }))
      << "the unpacking was never seen under way";
  EXPECT_EQ((std::vector<std::string>{".archive-", ".unpack-"}), WorkFormsIn(target));
  EXPECT_EQ((std::vector<std::string>{".unpack-"}), WorkFormsIn(cache_));

  const ContentDownloadResult result = Download(target_, cache_).Run({"a"});
  EXPECT_EQ(1u, result.fetched.size());
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"a.json", "a.sh3d"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, brelt_test::NamesIn(target));
  EXPECT_EQ((std::vector<std::string>{"a.json", "a.sh3d", "keep.txt"}), brelt_test::NamesIn(cache_));
  EXPECT_EQ("the user's", ReadFile(target / "notes.txt"));
  EXPECT_EQ("the user's", ReadFile(target / ".unpack-notmine/file"));
  EXPECT_EQ("precious", ReadFile(outside / "precious"));
}

// A run that starts while another process fetches into the same target
// folder and cache leaves that process's partial download, archive and
// unpack folders alone, so both get their items whole. The other process is
// stopped meanwhile, so that its work cannot end on its own.
TEST_F(ContentDownloadTest, ARunLeavesTheWorkOfAnotherProcessThatIsStillGoing) {
  BigArchive();
  const fs::path target = target_;
  UnpackingHold unpacking(target, cache_);
  // The answer for "slow" is held back until the other process is let go.
  brelt_test::HeldAnswers held;
  server_.Route("GET", "/items/slow.zip", held.Held("slow", [this](const HttpRequest&) {
    HttpResponse response;
    response.body = RoomArchive(work_, "slow");
    return response;
  }));
  const std::vector<std::pair<std::string, std::function<bool()>>> moments{
      {"slow", [&] { return !WorkIn(target).empty(); }},  // the answer is held back while its file waits
      // Both archivers at work: a moment with no start of a program in it
      // (a process stopped while it forks can stay stopped).
      {"big", [&] { return unpacking.Held(); }}};
  for (const auto& moment : moments) {
    const std::string& id = moment.first;
    const std::function<bool()>& working = moment.second;  // a lambda may not take a structured binding
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);  // its archiver runs in this group and stops with it
      _exit(Download(target_, cache_).Run({id}).fetched.size() == 1 ? 0 : 1);
    }
    setpgid(child, child);
    // Stopped while it holds a folder's lock, it would keep the run here from
    // clearing that folder at all, and the test would show nothing.
    EXPECT_TRUE(brelt_test::WaitUntil([&] { return working() && NoOneLocks(target) && NoOneLocks(cache_); },
                                      std::chrono::seconds(30)))
        << id;
    kill(-child, SIGSTOP);
    const std::vector<std::string> target_work = WorkIn(target), cache_work = WorkIn(cache_);
    EXPECT_EQ(1u, Download(target_, cache_).Run({"a"}).successes) << id;
    EXPECT_EQ(target_work, WorkIn(target)) << id;
    EXPECT_EQ(cache_work, WorkIn(cache_)) << id;
    kill(-child, SIGCONT);
    held.LetGo(id);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << id;
  }
  EXPECT_EQ("scene slow", ReadFile(target / "slow.sh3d"));
  EXPECT_EQ(kBigSize, fs::file_size(target / "big.sh3d"));
  EXPECT_EQ(kBigSize, fs::file_size(cache_ / "big.sh3d"));
  EXPECT_TRUE(WorkIn(target).empty());
  EXPECT_TRUE(WorkIn(cache_).empty());
}

}  // namespace
