// The file and upload functions of `brelt` in the real program under Xvfb:
// a scene upload and a multi-file upload arrive at the loopback server with
// every part whole (the archives unpacked again with the real 7za), the time
// limit of the five-argument form ends a transfer that the server never
// answers, the work folder of a killed run goes with the next upload, a text
// is saved and read back unchanged, and "render.json" is listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

// The page reports a result as the last step of an image address, which the
// server hands over decoded: <server>/done/<what>/<JSON>.
const std::string kPageStart =
    "<!DOCTYPE html><html><body><script>var server = new URLSearchParams(location.search).get('s');"
    "function report(what, data) {"
    "  new Image().src = server + '/done/' + what + '/' + encodeURIComponent(JSON.stringify(data)); }";

std::string Bytes(size_t size, unsigned seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 131 + seed) & 0xff);
  return bytes;
}

std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (fs::is_regular_file(it->path())) tree[fs::relative(it->path(), folder).string()] = ReadFile(it->path());
  }
  return tree;
}

class FilesAndUploads : public ::testing::Test {
 protected:
  FilesAndUploads() {
    run_.SetDisplay(screen_.name());
    // The archiver lies beside the program, as in an installation.
    fs::copy_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", fs::path(run_.ProgramFolder()) / "7za");
    server_.Route("POST", "/up", [](const HttpRequest&) { return HttpResponse::Text(200, "received\r\n"); });
  }

  void Open(const std::string& script, const std::vector<std::string>& switches) {
    run_.AddProgramFile("web/index.html", kPageStart + script + "</script></body></html>");
    std::vector<std::string> arguments{"openweb", "--localurl=/web/index.html?s=" + server_.Url(""),
                                       "--tarvserver=" + server_.Url("")};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    run_.Start(arguments);
  }

  // The JSON that the page reported as `what`; empty after the time-out.
  // Posts to `path` are answered only after a minute, long after any test's limit.
  void RouteAnswerAfterAMinute(const std::string& path) {
    server_.Route("POST", path, [](const HttpRequest&) {
      HttpResponse response = HttpResponse::Text(200, "too late");
      response.delay = 60s;
      return response;
    });
  }

  std::string Reported(const std::string& what, std::chrono::milliseconds limit = 60s) {
    const std::string prefix = "/done/" + what + "/";
    std::string found;
    brelt_test::WaitUntil(
        [&] {
          for (const HttpRequest& request : server_.Requests()) {
            if (request.path.rfind(prefix, 0) == 0) found = request.path.substr(prefix.size());
          }
          return !found.empty();
        },
        limit, 100ms);
    if (found.empty()) ADD_FAILURE() << "no report " << what << "; stderr: " << run_.StandardError();
    return found;
  }

  std::vector<HttpRequest> Posts(const std::string& path) {
    std::vector<HttpRequest> posts;
    for (const HttpRequest& request : server_.Requests()) {
      if (request.method == "POST" && request.path == path) posts.push_back(request);
    }
    return posts;
  }

  // Unpacks a received archive with the real 7za.
  std::map<std::string, std::string> Unpacked(const std::string& archive) {
    const fs::path folder = run_.temp().path() / ("unpacked-" + std::to_string(++unpacked_));
    WriteFile(folder / "received.zip", archive);
    const std::string command = "7za x -y -o" + (folder / "out").string() + " " + (folder / "received.zip").string() +
                                " > /dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    return Tree(folder / "out");
  }

  brelt_test::VirtualScreen screen_;
  HttpTestServer server_;
  BreltRun run_;
  int unpacked_ = 0;
};

TEST_F(FilesAndUploads, SceneAndMultiFileUploadsArriveWhole) {
  const fs::path scene = run_.temp().path() / "scene";
  WriteFile(scene / "model.bin", Bytes(2 * 1024 * 1024 + 5, 1));
  WriteFile(scene / "sub/n\xC3\xA4me.txt", "text\r\n");
  const auto scene_files = Tree(scene);
  const fs::path listed = run_.temp().path() / "listed";
  WriteFile(listed / "one/a.bin", Bytes(700000, 2));
  WriteFile(listed / "two/b.txt", "b\n");
  const std::string description = "{\"description\": {\"description\": [{\"path\": \"" +
                                  (listed / "one/a.bin").string() + "\"}, {\"path\": \"" +
                                  (listed / "two/b.txt").string() + "\"}]}}";
  Open("brelt.upload('/up', 'scene data', function (r) { report('scene', r);"
       "  brelt.multiFileUpload('/up', " + std::string("'") + description + "', '{\"room\": {\"id\": \"9\"}}',"
       "    function (r) { report('files', r); }); });",
       {"--dir=" + scene.string()});

  EXPECT_EQ("{\"suc\":true,\"info\":\"received\"}", Reported("scene"));
  EXPECT_EQ("{\"suc\":true,\"info\":\"received\"}", Reported("files"));
  const auto posts = Posts("/up");
  ASSERT_EQ(2u, posts.size());
  ASSERT_EQ(3u, posts[0].parts.size());
  EXPECT_EQ("kvx_scene.zip", posts[0].parts[0].filename);
  EXPECT_EQ(scene_files, Unpacked(posts[0].parts[0].content));
  EXPECT_EQ("scene data", posts[0].parts[1].content);
  EXPECT_EQ("utf-8", posts[0].parts[2].content);

  ASSERT_EQ(4u, posts[1].parts.size());
  EXPECT_EQ("roomres", posts[1].parts[0].name);
  EXPECT_EQ("temp.zip", posts[1].parts[0].filename);
  EXPECT_EQ((std::map<std::string, std::string>{{"a.bin", Bytes(700000, 2)}, {"b.txt", "b\n"}}),
            Unpacked(posts[1].parts[0].content));
  EXPECT_EQ("_charset_", posts[1].parts[1].name);
  EXPECT_EQ("room", posts[1].parts[2].name);
  EXPECT_EQ("{\n    \"id\": \"9\"\n}\n", posts[1].parts[2].content);
  EXPECT_EQ("description", posts[1].parts[3].name);
  // The upload's work folder is gone.
  EXPECT_TRUE(fs::is_empty(fs::path(run_.ProgramFolder()) / "temp_cache"));
  EXPECT_TRUE(run_.MessageBoxes().empty());
}

TEST_F(FilesAndUploads, TheFiveArgumentFormEndsAfterItsTimeout) {
  RouteAnswerAfterAMinute("/silent");
  const fs::path file = run_.temp().path() / "f.txt";
  WriteFile(file, "f");
  Open("var started = Date.now();"
       "brelt.multiFileUpload('/silent', '{\"description\": {\"description\": [{\"path\": \"" + file.string() +
           "\"}]}}', '{}', '{\"connecttimeout\": 5, \"timeout\": 2}',"
           "  function (r) { r.seconds = Math.round((Date.now() - started) / 1000); report('silent', r); });",
       {});
  // Well before the server's answer after a minute, even on a loaded machine.
  const std::string answer = Reported("silent", 45s);
  const std::string start = "{\"suc\":false,\"info\":\"\",\"seconds\":";
  ASSERT_EQ(start, answer.substr(0, start.size()));
  EXPECT_LE(std::stoi(answer.substr(start.size())), 40);
  server_.Stop();
}

// brelt killed while a multi-file upload waits for the server leaves that
// upload's work folder; the next run's upload removes it and sends only its
// own file.
TEST_F(FilesAndUploads, AWorkFolderThatAKilledRunLeftGoesWithTheNextUpload) {
  RouteAnswerAfterAMinute("/silent");
  const fs::path first = run_.temp().path() / "first.bin";
  const fs::path second = run_.temp().path() / "second.bin";
  WriteFile(first, Bytes(300000, 1));
  WriteFile(second, "second");
  auto upload = [&](const std::string& path, const fs::path& file) {
    return "brelt.multiFileUpload('" + path + "', '{\"description\": {\"description\": [{\"path\": \"" +
           file.string() + "\"}]}}', '{}', function (r) { report('upload', r); });";
  };
  const fs::path work_folders = fs::path(run_.ProgramFolder()) / "temp_cache";
  Open(upload("/silent", first), {});
  ASSERT_TRUE(server_.WaitForRequests(1, 60s)) << run_.StandardError();
  run_.Kill();
  ASSERT_EQ(1u, brelt_test::NamesIn(work_folders).size());

  Open(upload("/up", second), {});
  EXPECT_EQ("{\"suc\":true,\"info\":\"received\"}", Reported("upload"));
  const auto posts = Posts("/up");
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ((std::map<std::string, std::string>{{"second.bin", "second"}}), Unpacked(posts[0].parts.at(0).content));
  EXPECT_TRUE(fs::is_empty(work_folders));
  server_.Stop();
}

TEST_F(FilesAndUploads, ATextIsSavedAndReadBackUnchangedAndRenderJsonIsListed) {
  const fs::path folder = run_.temp().path() / "work";
  WriteFile(folder / "render.json", "{\"a\": {\"name\": \"Erdgeschoss\"}, \"b\": {\"name\": \"K\xC3\xBC" "che\"}}");
  const std::string text = "first line\r\nsecond: \xC3\xA4\xC3\xB6 \xE4\xB8\xAD \xF0\x9F\x98\x80\nend";
  Open("var text = 'first line\\r\\nsecond: \\u00e4\\u00f6 \\u4e2d \\ud83d\\ude00\\nend';"
       "brelt.saveToFile(text, function (saved) {"
       "  brelt.readFromFile(function (read) {"
       "    report('text', {saved: saved, suc: read.suc, same: read.info === text});"
       "    brelt.getRenderJson(function (r) { report('names', r); }); }); });",
       {"--dir=" + folder.string(), "--file=saved.json"});
  EXPECT_EQ("{\"saved\":{\"suc\":true,\"info\":\"save dir to file is success .\"},\"suc\":true,\"same\":true}",
            Reported("text"));
  EXPECT_EQ(text, ReadFile(folder / "saved.json"));
  EXPECT_EQ("{\"suc\":true,\"info\":[\"Erdgeschoss\",\"K\xC3\xBC" "che\"]}", Reported("names"));
}

}  // namespace
