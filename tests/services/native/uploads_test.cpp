// "upload" and "multiFileUpload" on a standalone page against the loopback
// test server: every part of the form as the server received it (the
// archives unpacked again with the real 7za), the cookies, the copy
// conflicts, bad fields and options, the time limit, and the work folders.

// Boost's JSON parser still includes the old bind header; keep its global
// placeholders without the deprecation note in every build.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/property_tree/json_parser.hpp>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "engine/common/process_message.h"
#include "services/app_paths.h"
#include "services/cookie_string.h"
#include "services/path_encoding.h"
#include "services/zip_utils.h"
#include "tests/services/native/native_files_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/small_disk.h"
#include "tests/support/http_test_server.h"
#include "tests/support/mid_read_hold.h"
#include "tests/support/processes_mentioning.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;
using brelt_test::JsString;

std::string Bytes(size_t size, unsigned seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 131 + seed) & 0xff);
  return bytes;
}

// The size and a hash of some bytes, short enough for a failure message.
std::string Digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// The files below a folder, by relative path, with digests of their bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (fs::is_regular_file(it->path())) tree[fs::relative(it->path(), folder).string()] = Digest(ReadFile(it->path()));
  }
  return tree;
}

fs::path WorkFolders() { return AppPaths::GetInstance()->programFolder / "temp_cache"; }

// The upload folders that are left below the work folder.
size_t LeftUploadFolders() {
  size_t left = 0;
  std::error_code error;
  for (fs::directory_iterator it(WorkFolders(), error), end; !error && it != end; ++it) ++left;
  return left;
}

class Uploads : public brelt_test::NativeFilesTest {
 protected:
  void SetUp() override {
    NativeFilesTest::SetUp();
    // A program folder of the test's own (with the archiver), so that the
    // work folders of tests running side by side never meet.
    const fs::path program_folder = folder_.path() / "program";
    fs::create_directories(program_folder);
    fs::create_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", program_folder / "7za");
    AppPaths::SetRoot((program_folder / "brelt").string());
    std::lock_guard<std::mutex> lock(g_cookie_string_lock);
    g_cookieString.clear();
    server_.Route("POST", "/up", [](const HttpRequest&) { return HttpResponse::Text(200, "stored 17\r\n"); });
    SetSwitch("tarvserver", server_.Url(""));
  }
  void TearDown() override {
    EXPECT_EQ(0u, LeftUploadFolders());
    NativeFilesTest::TearDown();
  }

  // The cookies that the browser hands to the renderer.
  void DeliverCookies(const std::vector<std::string>& items) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("cookieInfo");
    for (size_t i = 0; i < items.size(); ++i) message->GetArgumentList()->SetString(i, items[i]);
    Deliver(*page_, message);
  }

  // Unpacks an archive that the server received with the real 7za.
  std::map<std::string, std::string> Unpacked(const std::string& archive) {
    const fs::path folder = folder_.path() / bx::UniquePath("unpacked-%%%%%%");
    WriteFile(folder / "received.zip", archive);
    EXPECT_TRUE(bx::ZipUtils().Extract(folder / "out", folder / "received.zip"));
    return Tree(folder / "out");
  }

  std::string MultiFileCall(const std::string& description, const std::string& fields,
                            const std::string& options = "", const std::string& path = "/up") {
    return "brelt.multiFileUpload(" + JsString(path) + ", " + JsString(description) + ", " + JsString(fields) +
           (options.empty() ? "" : ", " + JsString(options)) + ", done)";
  }
  std::string Description(const std::vector<std::string>& paths) {
    std::string entries;
    for (const std::string& path : paths) {
      entries += (entries.empty() ? "" : ", ") + ("{\"path\": " + JsString(path) + "}");
    }
    return "{\"description\": {\"description\": [" + entries + "]}}";
  }

  HttpTestServer server_;
};

TEST_F(Uploads, SceneUploadPostsThePackedFolderWithTheDataAndCookies) {
  const fs::path scene = folder_.path() / "scene";
  WriteFile(scene / "model.bin", Bytes(300000, 3));
  WriteFile(scene / "textures/wall \xC3\xA4.png", Bytes(5000, 9));
  WriteFile(scene / "notes.txt", "line\r\n");
  const std::map<std::string, std::string> sources = Tree(scene);
  SetSwitch("dir", scene.string());
  DeliverCookies({"session=abc", "lang=de"});

  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}",
            Answer("brelt.upload('/up', " + JsString("{\"title\":\"R\xC3\xA4um\"}") + ", done)", 30s));
  ASSERT_EQ(1u, server_.Requests().size());
  const HttpRequest request = server_.Requests()[0];
  EXPECT_EQ("/up", request.target);
  EXPECT_EQ("session=abc; lang=de", request.Header("Cookie"));
  EXPECT_EQ("100-continue", request.Header("Expect"));
  EXPECT_EQ("UTF-8", request.Header("charset"));
  ASSERT_EQ(3u, request.parts.size());
  EXPECT_EQ("filePicName", request.parts[0].name);
  EXPECT_EQ("kvx_scene.zip", request.parts[0].filename);
  EXPECT_EQ(ReadFile(scene / "kvx_scene.zip"), request.parts[0].content);  // the archive stays in the folder
  EXPECT_EQ(sources, Unpacked(request.parts[0].content));
  EXPECT_EQ("data", request.parts[1].name);
  EXPECT_EQ("{\"title\":\"R\xC3\xA4um\"}", request.parts[1].content);
  EXPECT_EQ("_charset_", request.parts[2].name);
  EXPECT_EQ("utf-8", request.parts[2].content);
}

// Two uploads of the one folder at once pack one after the other, and each
// packs the folder anew: each sends a whole archive of what the folder holds,
// never the archive of an earlier upload nor a file removed since.
TEST_F(Uploads, EachSceneUploadSendsWhatTheFolderHoldsNow) {
  const fs::path scene = folder_.path() / "scene";
  for (int i = 0; i < 20; ++i) WriteFile(scene / ("part" + std::to_string(i) + ".bin"), Bytes(200000, i));
  const std::map<std::string, std::string> sources = Tree(scene);
  SetSwitch("dir", scene.string());
  page_->Run("brelt.upload('/up', 'one', done); brelt.upload('/up', 'two', done);");
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return Answers() == 2; }, 60s));
  EXPECT_EQ("[{\"suc\":true,\"info\":\"stored 17\"},{\"suc\":true,\"info\":\"stored 17\"}]", page_->Json("answers"));
  ASSERT_EQ(2u, server_.Requests().size());
  for (const HttpRequest& request : server_.Requests()) EXPECT_EQ(sources, Unpacked(request.parts.at(0).content));

  fs::remove(scene / "part3.bin");
  WriteFile(scene / "part4.bin", "changed");
  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}", Answer("brelt.upload('/up', 'three', done)", 30s));
  std::map<std::string, std::string> now = sources;
  now.erase("part3.bin");
  now["part4.bin"] = Digest("changed");
  ASSERT_EQ(3u, server_.Requests().size());
  EXPECT_EQ(now, Unpacked(server_.Requests()[2].parts.at(0).content));
}

// The product saves the scene while it is packed (the archiver stopped in
// the middle of a file, which is then rewritten): the upload sends the scene
// as it stands afterwards, never an archive holding a file half old, half new.
// The archiver itself reads a file anew that changed while it read it; this
// holds it to that.
TEST_F(Uploads, ASceneSavedWhileItIsPackedIsSentAsItStandsAfterwards) {
  const fs::path scene = folder_.path() / "scene";
  const fs::path model = scene / "model.bin";
  std::mt19937 random(7);
  std::string old_model(16 << 20, '\0');
  for (char& byte : old_model) byte = static_cast<char>(random());
  WriteFile(model, old_model);
  WriteFile(scene / "notes.txt", "notes");
  SetSwitch("dir", scene.string());
  bool held = false;
  for (int run = 1; run <= 10 && !held; ++run) {
    page_->Run("brelt.upload('/up', 'd', done);");
    std::vector<pid_t> archivers;
    ASSERT_TRUE(brelt_test::WaitUntil(
        [&] { return !(archivers = brelt_test::ProcessesMentioning((scene / "kvx_scene.zip").string())).empty(); },
        30s));
    held = brelt_test::StopMidRead(archivers[0], model, 30s);
    if (held) {
      WriteFile(model, old_model.substr(0, 1000) + "saved anew" + old_model.substr(1000));
      kill(archivers[0], SIGCONT);
    }
    ASSERT_TRUE(brelt_test::PumpUntil([&] { return Answers() == run; }, 60s));
  }
  ASSERT_TRUE(held) << "the archiver was never stopped in the middle of the file";
  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}", page_->Json("answers[answers.length - 1]"));
  std::map<std::string, std::string> now = Tree(scene);
  now.erase("kvx_scene.zip");
  EXPECT_EQ(now, Unpacked(server_.Requests().back().parts.at(0).content));
}

TEST_F(Uploads, SceneUploadWithoutAUsableFolder) {
  // No "dir": a box, and no answer.
  EXPECT_EQ("none", Answer("brelt.upload('/up', 'd', done)", 2s));
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_EQ("Upload Task System Error : ", boxes_.Records()[0].caption);
  EXPECT_EQ("source dir is missing ...", boxes_.Records()[0].text);

  SetSwitch("dir", folder_ / "missing");
  EXPECT_EQ("{\"suc\":false,\"info\":\"source dir compression file is failed !\"}",
            Answer("brelt.upload('/up', 'd', done)"));
  ASSERT_EQ(2u, boxes_.Records().size());
  EXPECT_EQ("sourceDir is not exists ...", boxes_.Records()[1].text);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(Uploads, SceneUploadToAServerThatFails) {
  const fs::path scene = folder_.path() / "scene";
  WriteFile(scene / "a.txt", "a");
  SetSwitch("dir", scene.string());
  server_.Route("POST", "/error", [](const HttpRequest&) { return HttpResponse::Text(500, "broken\n"); });
  server_.Route("POST", "/drop", [](const HttpRequest&) { return HttpResponse::Text(200, "partial reply"); });
  // Any status completes the transfer; a reply broken off fails it.
  EXPECT_EQ("{\"suc\":true,\"info\":\"broken\"}", Answer("brelt.upload('/error', 'd', done)"));
  EXPECT_EQ("{\"suc\":false,\"info\":\"part\"}", Answer("brelt.upload('/drop?brelt_drop_after=4', 'd', done)"));
}

TEST_F(Uploads, MultiFileUploadPostsTheArchiveAndEveryMemberAsItsOwnPart) {
  const fs::path sources = folder_.path() / "sources";
  WriteFile(sources / "a/model.bin", Bytes(400000, 1));
  WriteFile(sources / "b/n\xC3\xA4me with blank.txt", "text\r\n");
  WriteFile(sources / "c/temp.zip", "not an archive");
  const std::string description =
      "{\"description\": {\"description\": [{\"path\": " + JsString((sources / "a/model.bin").string()) +
      ", \"kind\": \"model\"}, {\"path\": " + JsString((sources / "b/n\xC3\xA4me with blank.txt").string()) +
      "}, {\"path\": " + JsString((sources / "nothing/here.bin").string()) + "}, {\"path\": " +
      JsString((sources / "c/temp.zip").string()) + "}]}, \"room\": {\"id\": \"7\"}}";
  const std::string fields = "{\"scene\": {\"title\": \"Hall\", \"tags\": [\"a\", \"b\"]}, \"empty\": {}}";
  DeliverCookies({"session=xyz"});

  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}", Answer(MultiFileCall(description, fields), 30s));
  ASSERT_EQ(1u, server_.Requests().size());
  const HttpRequest request = server_.Requests()[0];
  EXPECT_EQ("session=xyz", request.Header("Cookie"));
  EXPECT_EQ("100-continue", request.Header("Expect"));
  std::vector<std::string> names;
  for (const auto& part : request.parts) names.push_back(part.name);
  EXPECT_EQ((std::vector<std::string>{"roomres", "_charset_", "scene", "empty", "description", "room"}), names);
  ASSERT_EQ(6u, request.parts.size());
  EXPECT_EQ("temp.zip", request.parts[0].filename);
  const std::map<std::string, std::string> expected{
      {"model.bin", Digest(Bytes(400000, 1))},
      {"n\xC3\xA4me with blank.txt", Digest("text\r\n")},
      {"temp.zip", Digest("not an archive")}};
  EXPECT_EQ(expected, Unpacked(request.parts[0].content));
  EXPECT_EQ("utf-8", request.parts[1].content);
  EXPECT_FALSE(request.parts[2].has_filename);
  EXPECT_EQ("{\n    \"title\": \"Hall\",\n    \"tags\":\n    [\n        \"a\",\n        \"b\"\n    ]\n}\n",
            request.parts[2].content);
  EXPECT_EQ("{\n}\n", request.parts[3].content);
  EXPECT_EQ(0u, request.parts[4].content.rfind("{\n    \"description\":\n    [\n        {\n            \"path\": ", 0));
  EXPECT_EQ("{\n    \"id\": \"7\"\n}\n", request.parts[5].content);
  EXPECT_TRUE(boxes_.Records().empty());
}

// The fields are written over their UTF-16 text: characters up to U+00FF
// stand as they are, those above as "\uXXXX" per UTF-16 unit, so the
// server's JSON reader reads the page's characters back, not each UTF-8 byte
// as a character of its own.
TEST_F(Uploads, MultiFileUploadFieldsReachTheServerAsThePagesCharacters) {
  const fs::path sources = folder_.path() / "sources";
  WriteFile(sources / "a.bin", "a");
  const std::string title = "B\xC3\xBCro \xE4\xB8\xAD \xF0\x9F\x98\x80";
  const std::string fields = "{\"scene\": {\"title\": \"" + title +
                             "\", \"k\\u00e9y\": \"a\\tb\"}, \"note\": {\"\xC3\xA9t\xC3\xA9\": \"\\u00ff\"}}";

  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}",
            Answer(MultiFileCall(Description({(sources / "a.bin").string()}), fields), 30s));
  ASSERT_EQ(1u, server_.Requests().size());
  const std::vector<brelt_test::HttpPart> parts = server_.Requests()[0].parts;
  ASSERT_EQ(5u, parts.size());
  EXPECT_EQ("{\n    \"title\": \"B\xC3\xBCro \\u4E2D \\uD83D\\uDE00\",\n    \"k\xC3\xA9y\": \"a\\u0009b\"\n}\n",
            parts[2].content);
  EXPECT_EQ("{\n    \"\xC3\xA9t\xC3\xA9\": \"\xC3\xBF\"\n}\n", parts[3].content);
  std::istringstream scene(parts[2].content);
  boost::property_tree::ptree read;
  boost::property_tree::read_json(scene, read);
  EXPECT_EQ(title, read.get<std::string>("title"));
  EXPECT_TRUE(boxes_.Records().empty());
}

// A listed path holding a NUL names no file: the file named by its part
// before the NUL is not packed in its place.
TEST_F(Uploads, AListedPathHoldingANulNamesNoFile) {
  const fs::path sources = folder_.path() / "sources";
  WriteFile(sources / "listed.txt", "listed");
  WriteFile(sources / "other.txt", "not listed");
  const std::string with_nul = (sources / "other.txt").string() + std::string(1, '\0') + ".png";
  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}",
            Answer(MultiFileCall(Description({(sources / "listed.txt").string(), with_nul}), "{}"), 30s));
  ASSERT_EQ(1u, server_.Requests().size());
  EXPECT_EQ((std::map<std::string, std::string>{{"listed.txt", Digest("listed")}}),
            Unpacked(server_.Requests()[0].parts[0].content));
}

// Each upload works in a folder of its own: two at once each send exactly
// their own files, and both folders are gone afterwards.
TEST_F(Uploads, TwoMultiFileUploadsAtOnceEachSendTheirOwnFiles) {
  const fs::path sources = folder_.path() / "sources";
  std::vector<std::string> first, second;
  std::map<std::string, std::string> first_files, second_files;
  for (int i = 0; i < 10; ++i) {
    const std::string a = "first" + std::to_string(i) + ".bin", b = "second" + std::to_string(i) + ".bin";
    WriteFile(sources / a, Bytes(100000, i));
    WriteFile(sources / b, Bytes(100000, 100 + i));
    first.push_back((sources / a).string());
    second.push_back((sources / b).string());
    first_files[a] = Digest(Bytes(100000, i));
    second_files[b] = Digest(Bytes(100000, 100 + i));
  }
  page_->Run(MultiFileCall(Description(first), "{\"which\": {\"n\": \"1\"}}") + ";" +
             MultiFileCall(Description(second), "{\"which\": {\"n\": \"2\"}}"));
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return Answers() == 2; }, 60s));
  EXPECT_EQ("[{\"suc\":true,\"info\":\"stored 17\"},{\"suc\":true,\"info\":\"stored 17\"}]", page_->Json("answers"));
  ASSERT_EQ(2u, server_.Requests().size());
  for (const HttpRequest& request : server_.Requests()) {
    const bool is_first = request.Part("which")->content.find("\"1\"") != std::string::npos;
    EXPECT_EQ(is_first ? first_files : second_files, Unpacked(request.Part("roomres")->content));
  }
}

// The work folder of an upload killed on its way (its lock went with its
// process) goes with the next upload instead of staying for ever.
TEST_F(Uploads, TheNextUploadRemovesTheWorkFolderOfAKilledOne) {
  WriteFile(WorkFolders() / "upload-0000-0000-0000-0000/files/copy.bin", "copied");
  WriteFile(WorkFolders() / "upload-0000-0000-0000-0000/temp.zip", "half");
  const fs::path file = folder_.path() / "f.txt";
  WriteFile(file, "f");
  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}", Answer(MultiFileCall(Description({file.string()}), "{}"), 30s));
  EXPECT_EQ(0u, LeftUploadFolders());
}

TEST_F(Uploads, CopyConflictsAndUnreadablePathsSendNothing) {
  const fs::path sources = folder_.path() / "sources";
  WriteFile(sources / "one/same.txt", "1");
  WriteFile(sources / "two/same.txt", "2");
  fs::create_directories(sources / "folder");
  EXPECT_EQ("{\"suc\":false,\"info\":\"" + (sources / "two/same.txt").string() + " copy conflict\"}",
            Answer(MultiFileCall(
                Description({(sources / "one/same.txt").string(), (sources / "two/same.txt").string()}), "{}")));
  EXPECT_EQ("{\"suc\":false,\"info\":\"" + (sources / "folder").string() + " copy conflict, " +
                (sources / "two/same.txt").string() + " copy conflict\"}",
            Answer(MultiFileCall(Description({(sources / "folder").string(), (sources / "two/same.txt").string(),
                                              (sources / "two/same.txt").string()}),
                                 "{}")));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(boxes_.Records().empty());
}

// Another program swaps a FIFO and a file under a listed name: no copy waits
// on the FIFO for a writer, so every upload answers (a FIFO met is refused as
// a copy conflict).
TEST_F(Uploads, AFifoSwappedInForAListedFileNeverStallsTheUpload) {
  const fs::path sources = folder_.path() / "sources";
  WriteFile(sources / "file", "listed bytes");
  WriteFile(sources / "regular", "listed bytes");
  ASSERT_EQ(0, mkfifo((sources / "fifo").c_str(), 0600));
  // Many links to the one name, each copied under its own name: many looks and opens per upload.
  std::vector<std::string> links;
  for (int i = 0; i < 100; ++i) {
    links.push_back((sources / ("link" + std::to_string(i))).string());
    fs::create_symlink(sources / "file", links.back());
  }
  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    for (bool fifo = true; swapping; fifo = !fifo) {
      fs::create_hard_link(sources / (fifo ? "fifo" : "regular"), sources / "moving");
      fs::rename(sources / "moving", sources / "file");
    }
  });
  int calls = 0;
  int answered = 0;
  while (calls < 10 && answered == calls) {
    ++calls;
    if (Answer(MultiFileCall(Description(links), "{}"), 30s) != "none") ++answered;
  }
  swapping = false;
  swapper.join();
  // A copy that waits on the FIFO is let go, so that the test ends either way.
  brelt_test::PumpUntil(
      [&] {
        const int writer = open((sources / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) close(writer);
        return Answers() == calls;
      },
      10s);
  EXPECT_EQ(10, answered);
}

// A disk that fills up while the files are copied or packed: the page is
// told of the failure, and no cut archive is sent.
TEST_F(Uploads, AFullDiskFailsTheUploadAndSendsNothing) {
  // Bytes that do not pack smaller.
  std::mt19937 random(7);
  auto noise = [&](size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
  };
  const fs::path scene = folder_.path() / "scene";
  WriteFile(scene / "a.bin", noise(40000));
  WriteFile(scene / "b.bin", noise(40000));
  SetSwitch("dir", scene.string());
  const fs::path big = folder_.path() / "big.bin";
  WriteFile(big, noise(200000));
  const std::string copy_failed = "{\"suc\":false,\"info\":\"" + big.string() + " copy conflict\"}";
  const std::string calls[][2] = {
      {"brelt.upload('/up', 'd', done)", "{\"suc\":false,\"info\":\"source dir compression file is failed !\"}"},
      // Each copy fits, the archive of both does not.
      {MultiFileCall(Description({(scene / "a.bin").string(), (scene / "b.bin").string()}), "{}"),
       "{\"suc\":false,\"info\":\"MultiFileUpload Task, compression file is failed !\"}"},
      {MultiFileCall(Description({big.string()}), "{}"), copy_failed},
  };
  for (const auto& [call, answer] : calls) {
    std::string got;
    {
      const brelt_test::FileSizeLimit full_disk(64 * 1024);
      got = Answer(call, 30s);
    }
    EXPECT_EQ(answer, got) << call;
  }
  EXPECT_TRUE(server_.Requests().empty());
}

// A program folder on a disk that is really full has no room for the work
// folder: the upload fails, says why in a box and sends nothing; once space
// is free the next upload goes and leaves no work folder behind.
TEST_F(Uploads, AMultiFileUploadWithoutRoomForItsWorkFolderFailsAndTheNextOneGoes) {
  const fs::path program_folder = AppPaths::GetInstance()->programFolder;
  brelt_test::SmallDisk disk(256 * 1024, 100, program_folder);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  fs::create_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", program_folder / "7za");
  const fs::path file = folder_.path() / "f.txt";
  WriteFile(file, "listed");
  disk.Fill();

  EXPECT_EQ("{\"suc\":false,\"info\":\"" + file.string() + " copy conflict\"}",
            Answer(MultiFileCall(Description({file.string()}), "{}"), 30s));
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_NE(boxes_.Records()[0].text.find("No space left on device"), std::string::npos) << boxes_.Records()[0].text;
  EXPECT_TRUE(server_.Requests().empty());

  disk.Free();
  EXPECT_EQ("{\"suc\":true,\"info\":\"stored 17\"}", Answer(MultiFileCall(Description({file.string()}), "{}"), 30s));
  EXPECT_EQ(1u, server_.Requests().size());
  EXPECT_EQ(0u, LeftUploadFolders());
}

TEST_F(Uploads, BadDescriptionFieldsAndOptionsAreReported) {
  const fs::path file = folder_.path() / "f.txt";
  WriteFile(file, "f");
  const std::string description = Description({file.string()});
  struct Case {
    std::string description, fields, options;
    std::string answer;
    std::string box;  // the start of the box's text; empty: no box
    bool sent;
  } cases[] = {
      {description, "not json", "", "{\"suc\":false,\"info\":\"\"}", "<unspecified file>(1): expected", false},
      {description, "{\"plain\": \"text\"}", "", "{\"suc\":false,\"info\":\"\"}", "<unspecified file>: ", false},
      {description, "{}", "{\"timeout\": \"abc\"}", "{\"suc\":true,\"info\":\"stored 17\"}",
       "\"timeout\" is not a whole number of seconds: abc", true},
      {description, "{}", "{\"connecttimeout\": -5}", "{\"suc\":true,\"info\":\"stored 17\"}",
       "\"connecttimeout\" is not a whole number of seconds: -5", true},
      {description, "{}", "{\"timeout\": 2.5}", "{\"suc\":true,\"info\":\"stored 17\"}",
       "\"timeout\" is not a whole number of seconds: 2.5", true},
      // Longer than libcurl takes (an hour given in milliseconds, say): without the
      // box, nothing was sent and the page heard nothing of why.
      {description, "{}", "{\"timeout\": 3600000}", "{\"suc\":true,\"info\":\"stored 17\"}",
       "\"timeout\" is longer than 2147483 seconds: 3600000", true},
      {description, "{}", "{\"timeout\": 30, \"connecttimeout\": 2147484}", "{\"suc\":true,\"info\":\"stored 17\"}",
       "\"connecttimeout\" is longer than 2147483 seconds: 2147484", true},
      {description, "{}", "{\"timeout\": \"30\", \"connecttimeout\": 5, \"other\": true}",
       "{\"suc\":true,\"info\":\"stored 17\"}", "", true},
      // No entries: an empty archive goes.
      {"{\"description\": {\"description\": []}}", "{}", "", "{\"suc\":true,\"info\":\"stored 17\"}", "", true},
      // A description that is not JSON: reported when copying, and again when it is to be sent.
      {"{\"description\": ", "{}", "", "{\"suc\":false,\"info\":\"\"}", "<unspecified file>(1): ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields + " " + c.options + " " + c.description);
    const size_t boxes = boxes_.Records().size();
    const size_t requests = server_.Requests().size();
    EXPECT_EQ(c.answer, Answer(MultiFileCall(c.description, c.fields, c.options), 30s));
    EXPECT_EQ(c.sent ? requests + 1 : requests, server_.Requests().size());
    if (c.box.empty()) {
      EXPECT_EQ(boxes, boxes_.Records().size());
    } else {
      ASSERT_LT(boxes, boxes_.Records().size());
      EXPECT_EQ("MultiFileUpload Task System Error : ", boxes_.Records()[boxes].caption);
      EXPECT_EQ(c.box, boxes_.Records()[boxes].text.substr(0, c.box.size()));
    }
  }
}

TEST_F(Uploads, MultiFileUploadToAServerThatRefusesOrIsNoHttpServer) {
  const fs::path file = folder_.path() / "f.txt";
  WriteFile(file, "local content");
  const std::string description = Description({file.string()});
  HttpTestServer closed;
  const std::string refused = closed.Url("");
  closed.Stop();
  for (const std::string& server : {refused, "file://" + folder_.path().string()}) {
    SetSwitch("tarvserver", server);
    EXPECT_EQ("{\"suc\":false,\"info\":\"\"}", Answer(MultiFileCall(description, "{}", "", "/f.txt"))) << server;
  }
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST_F(Uploads, MultiFileUploadWithoutAnAddressShowsABoxAndAnswersNot) {
  SetSwitch("tarvserver", "");
  EXPECT_EQ("none", Answer(MultiFileCall(Description({}), "{}", "", ""), 2s));
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_EQ("MultiFileUpload Task System Error : ", boxes_.Records()[0].caption);
  EXPECT_EQ("Upload url is missing ...", boxes_.Records()[0].text);
}

// A server that never answers: the five-argument form ends after its
// "timeout", the four-argument form would wait on. The answer comes late
// enough that a loaded machine, slow to start the transfer, is never taken
// for one that waited for it.
TEST_F(Uploads, TheTimeLimitEndsATransferThatNeverEnds) {
  const fs::path file = folder_.path() / "f.txt";
  WriteFile(file, "f");
  server_.Route("POST", "/silent", [](const HttpRequest&) {
    HttpResponse response = HttpResponse::Text(200, "too late");
    response.delay = 120s;
    return response;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("{\"suc\":false,\"info\":\"\"}",
            Answer(MultiFileCall(Description({file.string()}), "{}", "{\"connecttimeout\": 5, \"timeout\": 2}",
                                 "/silent"),
                   60s));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(took, 1900ms);
  EXPECT_LT(took, 60s);
  server_.Stop();
}

}  // namespace

// JSON texts from the page that nest a million levels deep (description,
// fields, options): each is reported like any other bad JSON, and the
// renderer, which parses them on a task's thread, lives on.
TEST_F(Uploads, JsonThatNestsTooDeepIsReportedAndTheRendererLives) {
  const fs::path file = folder_.path() / "f.txt";
  WriteFile(file, "f");
  page_->Run("var description = " + JsString(Description({file.string()})) +
             "; var deep = '{\"a\":' + '['.repeat(1000000) + ']'.repeat(1000000) + '}';");
  struct Case {
    std::string arguments;
    std::string answer;
    bool sent;
  } cases[] = {
      {"deep, '{}'", "{\"suc\":false,\"info\":\"\"}", false},
      {"description, deep", "{\"suc\":false,\"info\":\"\"}", false},
      {"description, '{}', deep", "{\"suc\":true,\"info\":\"stored 17\"}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const size_t boxes = boxes_.Records().size();
    const size_t requests = server_.Requests().size();
    EXPECT_EQ(c.answer, Answer("brelt.multiFileUpload('/up', " + c.arguments + ", done)", 30s));
    EXPECT_EQ(c.sent ? requests + 1 : requests, server_.Requests().size());
    ASSERT_LT(boxes, boxes_.Records().size());
    EXPECT_EQ("MultiFileUpload Task System Error : ", boxes_.Records()[boxes].caption);
    const std::string box = boxes_.Records()[boxes].text;
    EXPECT_NE(std::string::npos, box.find("nesting deeper than 256 levels")) << box;
  }
}

// libcurl takes an address up to its first NUL, so a path holding one sent
// its request to another address than the page named: nothing is requested.
TEST_F(Uploads, AnAddressHoldingANulIsRequestedNowhere) {
  const fs::path scene = folder_.path() / "scene";
  WriteFile(scene / "a.txt", "a");
  SetSwitch("dir", scene.string());
  SetSwitch("appdata", (folder_.path() / "appdata").string());
  const std::string description = JsString(Description({(scene / "a.txt").string()}));
  const std::string calls[][2] = {
      {"brelt.upload('/up\\u0000/../other', '{}', done)", "{\"suc\":false,\"info\":\"\"}"},
      {"brelt.multiFileUpload('/up\\u0000', " + description + ", '{}', done)", "{\"suc\":false,\"info\":\"\"}"},
      {"brelt.download('/up\\u0000', {type: 'model', data: [{uuid: 'a'}]}, done)",
       "{\"suc\":false,\"info\":\"Download failed!\"}"},
  };
  for (const auto& [call, answer] : calls) EXPECT_EQ(answer, Answer(call, 30s)) << call;
  EXPECT_TRUE(server_.Requests().empty());
}
