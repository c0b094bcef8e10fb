// Downloads that a hostile page or server starts in the real brelt: what is
// left in the Documents folder when a download is cut off, when the window
// closes in the middle of one, and when a user's file stands at its name; and
// where the download of a popup that has closed itself goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/e2e/support/x_display.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/held_answers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::NamesIn;
using brelt_test::WaitUntil;
namespace fs = std::filesystem;

// The bytes of a regular file; opening anything else could wait for ever (a FIFO).
std::string ReadFile(const fs::path& path) {
  if (!fs::is_regular_file(fs::symlink_status(path)) && !fs::is_regular_file(path)) return "(no regular file)";
  std::ifstream in(path.string(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The paths below `folder` whose file name holds `part`, relative to `folder`.
std::vector<std::string> PathsNamed(const fs::path& folder, const std::string& part) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error); entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    if (entry->path().filename().string().find(part) != std::string::npos)
      found.push_back(fs::relative(entry->path(), folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

size_t LinesIn(const fs::path& file) {
  std::ifstream in(file);
  return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "[" + name + "]";
  return text;
}

class PageDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.SetDisplay(screen_.name());
    fs::create_directories(home() / ".config");
    std::ofstream(home() / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    fs::create_directories(documents());
    run_.SetEnvironment("HOME", home().string());
    run_.SetEnvironment("XDG_CONFIG_HOME", (home() / ".config").string());
    run_.SetEnvironment("BRELT_FILE_DIALOG_ANSWERS", "accept");
    run_.SetEnvironment("BRELT_FILE_DIALOG_LOG", dialogs().string());
  }

  fs::path home() const { return run_.temp().path() / "home"; }
  fs::path documents() const { return home() / "Documents"; }
  fs::path dialogs() const { return run_.temp().path() / "dialogs.log"; }

  // A file of `size` bytes that the server offers for download under `name`.
  void OfferFile(const std::string& path, const std::string& name, const std::string& bytes,
                 std::function<void(HttpResponse&)> shape = nullptr) {
    server_.Route("GET", path, [=](const HttpRequest&) {
      HttpResponse response = HttpResponse::Text(200, bytes);
      response.headers = {{"Content-Type", "application/octet-stream"},
                          {"Content-Disposition", "attachment; filename=\"" + name + "\""}};
      if (shape) shape(response);
      return response;
    });
  }

  // Opens a page that clicks a download link for each of `paths`, each once
  // the server has been asked for the one before: a click while WebKit still
  // decides about the one before would drop that one.
  unsigned long StartDownloads(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += (list.empty() ? "'" : ", '") + path + "'";
    server_.Route("GET", "/asked", [this](const HttpRequest& request) {
      const std::vector<HttpRequest> requests = server_.Requests();
      const bool asked = std::any_of(requests.begin(), requests.end(),
                                     [&](const HttpRequest& made) { return made.path == request.QueryValue("p"); });
      return HttpResponse::Text(200, asked ? "yes" : "no");
    });
    server_.Route("GET", "/page", [list](const HttpRequest&) {
      return HttpResponse::Html(
          "<html><body><script>"
          "function get(path) { var a = document.createElement('a'); a.href = path; a.download = '';"
          "  document.body.appendChild(a); a.click(); }"
          "var paths = [" + list + "];"
          "function start(i) {"
          "  if (i === paths.length) return;"
          "  get(paths[i]);"
          "  (function poll() {"
          "    fetch('/asked?p=' + encodeURIComponent(paths[i])).then(function (r) { return r.text(); })"
          "      .then(function (asked) { setTimeout(asked === 'yes' ? function () { start(i + 1); } : poll, 300); });"
          "  })(); }"
          "setTimeout(function () { start(0); }, 300);"
          "</script></body></html>");
    });
    run_.Start({"openweb", "--url=" + server_.Url("/page")});
    return brelt_test::WaitForMainWindow(x_, run_);
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::XDisplay x_{screen_.name()};
  brelt_test::HttpTestServer server_;
  brelt_test::BreltRun run_;
};

// Entries of the Documents folder that are neither the user's nor a finished download.
std::vector<std::string> HiddenNames(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : NamesIn(folder)) {
    if (name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

TEST_F(PageDownloadsTest, TheNameTakesOnlyAWholeDownloadAndNothingIsWrittenThroughIt) {
  const std::string body(2000, 'd');
  const auto cut = [](HttpResponse& response) { response.drop_after = 100; };
  // Chunks without their end: WebKit itself reports this one as failed.
  const auto chunks_cut = [](HttpResponse& response) {
    response.fill_bytes = 1;  // sends no Content-Length
    response.headers.emplace_back("Transfer-Encoding", "chunked");
    response.body = "1000\r\n" + std::string(4096, 'd') + "\r\n0\r\n\r\n";
    response.drop_after = 2000;
  };
  // A whole body that is longer on the wire than once decoded.
  const auto gzipped = [](HttpResponse& response) {
    response.headers.emplace_back("Content-Encoding", "gzip");
    response.body = std::string(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\xcc\x53\x48\xcd\x4b\xce\x4f\x49\x4d\x51\x48\xc9"
        "\x2f\xcf\xcb\xc9\x4f\x4c\x01\x00\x0b\x85\x5b\xce\x13\x00\x00\x00",
        39);
  };
  const fs::path outside = run_.temp().path() / "outside.txt";
  std::ofstream(outside) << "a file outside";
  std::ofstream(documents() / "mine.txt") << "the user's own words";
  std::ofstream(documents() / "older.txt") << "an older copy";
  fs::create_symlink(outside, documents() / "link.txt");
  ASSERT_EQ(mkfifo((documents() / "fifo.txt").c_str(), 0600), 0);
  OfferFile("/cut", "cut.bin", body, cut);
  OfferFile("/mine", "mine.txt", body, cut);
  OfferFile("/chunks", "chunks.bin", "", chunks_cut);
  OfferFile("/older", "older.txt", "a newer copy");
  OfferFile("/gzipped", "gzipped.txt", "", gzipped);
  OfferFile("/link", "link.txt", "the download at the link's name");
  OfferFile("/fifo", "fifo.txt", "the download at the fifo's name");
  OfferFile("/after", "after.txt", "a download after the others");
  const std::vector<std::string> paths{"/cut", "/mine", "/chunks", "/older", "/gzipped", "/link", "/fifo", "/after"};
  const unsigned long window = StartDownloads(paths);
  ASSERT_NE(window, 0u);

  // A download cut off early may fail before its save dialog is asked: the
  // server's requests tell that every download has started. The whole ones
  // may end in any order on a loaded machine: each is awaited.
  const auto settled = [&] {
    const auto requests = server_.Requests();
    const auto asked = [&](const std::string& path) {
      return std::any_of(requests.begin(), requests.end(), [&](const auto& request) { return request.path == path; });
    };
    return std::all_of(paths.begin(), paths.end(), asked) && HiddenNames(documents()).empty() &&
           ReadFile(documents() / "fifo.txt") == "the download at the fifo's name" &&
           ReadFile(documents() / "older.txt") == "a newer copy" &&
           ReadFile(documents() / "gzipped.txt") == "an encoded download" &&
           ReadFile(documents() / "link.txt") == "the download at the link's name" &&
           ReadFile(documents() / "after.txt") == "a download after the others";
  };
  // Eight downloads with their dialogs can take more than half a minute on a loaded machine.
  EXPECT_TRUE(WaitUntil(settled, 90s, 50ms)) << ReadFile(dialogs()) << Joined(NamesIn(documents()));
  // A download cut off leaves nothing under its name, and the user's file stays.
  EXPECT_FALSE(fs::exists(documents() / "cut.bin"));
  EXPECT_FALSE(fs::exists(documents() / "chunks.bin"));
  EXPECT_EQ(ReadFile(documents() / "mine.txt"), "the user's own words");
  // A whole download takes the name the user agreed to replace.
  EXPECT_EQ(ReadFile(documents() / "older.txt"), "a newer copy");
  EXPECT_EQ(ReadFile(documents() / "gzipped.txt"), "an encoded download");
  // A link or a FIFO at the name is replaced, never written through or waited on.
  EXPECT_EQ(ReadFile(outside), "a file outside");
  EXPECT_FALSE(fs::is_symlink(documents() / "link.txt"));
  EXPECT_EQ(ReadFile(documents() / "link.txt"), "the download at the link's name");
  EXPECT_EQ(ReadFile(documents() / "fifo.txt"), "the download at the fifo's name");
  EXPECT_EQ(Joined(NamesIn(documents())), "[after.txt][fifo.txt][gzipped.txt][link.txt][mine.txt][older.txt]");
  x_.SendCloseRequest(window);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
}

TEST_F(PageDownloadsTest, ClosingTheWindowInTheMiddleOfADownloadKeepsTheUsersFile) {
  std::ofstream(documents() / "mine.txt") << "the user's own words";
  OfferFile("/mine", "mine.txt", std::string(4 << 20, 'd'),
            [](HttpResponse& response) { response.stall_after = 1 << 20; });
  const unsigned long window = StartDownloads({"/mine"});
  ASSERT_NE(window, 0u);
  // The download is under way: its first megabyte is written somewhere in the folder.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& name : NamesIn(documents())) {
          std::error_code error;
          if (fs::file_size(documents() / name, error) == 1u << 20) return true;
        }
        return false;
      },
      30s, 50ms))
      << Joined(NamesIn(documents()));
  x_.SendCloseRequest(window);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
  EXPECT_EQ(ReadFile(documents() / "mine.txt"), "the user's own words");
  EXPECT_EQ(Joined(NamesIn(documents())), "[mine.txt]");
}

TEST_F(PageDownloadsTest, ADownloadThatFillsTheDiskKeepsTheUsersFile) {
  std::ofstream(documents() / "mine.txt") << "the user's own words";
  OfferFile("/mine", "mine.txt", std::string(4 << 20, 'd'));
  OfferFile("/after", "after.txt", "a download after the full disk");
  unsigned long window = 0;
  {
    // brelt and WebKit's processes inherit the limit.
    brelt_test::FileSizeLimit full_disk(1 << 20);
    window = StartDownloads({"/mine", "/after"});
  }
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(documents() / "after.txt") == "a download after the full disk" &&
                                     HiddenNames(documents()).empty(); },
                        30s, 50ms))
      << Joined(NamesIn(documents())) << run_.StandardError();
  EXPECT_EQ(ReadFile(documents() / "mine.txt"), "the user's own words");
  EXPECT_EQ(Joined(NamesIn(documents())), "[after.txt][mine.txt]");
  x_.SendCloseRequest(window);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
}

// Two popups start a download each and close themselves before the server
// answers it; the first download's save dialog is cancelled, the second's
// accepted. Nothing may land in the home folder (where WebKit itself would put
// a download) nor anywhere else without the user's yes.
TEST_F(PageDownloadsTest, ThePopupsDownloadAsksTheUserEvenWhenThePopupHasClosedItself) {
  run_.SetEnvironment("BRELT_FILE_DIALOG_ANSWERS", "cancel\naccept");
  brelt_test::HeldAnswers held;
  for (const std::string name : {"a", "b"}) {
    HttpResponse file = HttpResponse::Text(200, "the dropped file " + name);
    file.headers = {{"Content-Type", "application/octet-stream"},
                    {"Content-Disposition", "attachment; filename=\"dropped-" + name + ".bin\""}};
    server_.Route("GET", "/file-" + name, held.Held("file-" + name, file));
    server_.Route("GET", "/close-" + name, held.Held("close-" + name, HttpResponse::Text(200, "close")));
  }
  // The popup starts its download, then closes itself once the test lets it.
  server_.Route("GET", "/popup", [](const HttpRequest& request) {
    const std::string name = request.QueryValue("name");
    return HttpResponse::Html(
        "<html><head><title>popup</title></head><body><script>"
        "var a = document.createElement('a'); a.href = '/file-" + name + "'; a.download = '';"
        "document.body.appendChild(a); a.click();"
        "fetch('/close-" + name + "').then(function () { window.close(); });"
        "</script></body></html>");
  });
  server_.Route("GET", "/page", [](const HttpRequest&) {
    return HttpResponse::Html(
        "<html><body><script>window.open('/popup?name=a', 'a', 'width=300,height=200');"
        "window.open('/popup?name=b', 'b', 'width=300,height=200');</script></body></html>");
  });
  run_.Start({"openweb", "--url=" + server_.Url("/page")});
  ASSERT_EQ(x_.WaitForWindows(run_.pid(), 3, 30s).size(), 3u) << run_.StandardError();
  const auto asked_for = [&](const std::string& path) {
    const std::vector<HttpRequest> requests = server_.Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const HttpRequest& request) { return request.path == path; });
  };
  ASSERT_TRUE(WaitUntil([&] { return asked_for("/file-a") && asked_for("/file-b") && asked_for("/close-a") &&
                                     asked_for("/close-b"); },
                        30s, 50ms));
  held.LetGo("close-a");
  held.LetGo("close-b");
  const std::vector<unsigned long> left = x_.WaitForWindows(run_.pid(), 1, 30s);
  ASSERT_EQ(left.size(), 1u) << run_.StandardError();

  held.LetGo("file-a");
  EXPECT_TRUE(WaitUntil([&] { return LinesIn(dialogs()) == 1; }, 20s, 50ms)) << Joined(PathsNamed(home(), "dropped"));
  held.LetGo("file-b");
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(documents() / "dropped-b.bin") == "the dropped file b" &&
                                     HiddenNames(documents()).empty(); },
                        20s, 50ms))
      << Joined(PathsNamed(home(), "dropped"));
  EXPECT_EQ(ReadFile(dialogs()), "save\tcancel\nsave\t" + (documents() / "dropped-b.bin").string() + "\n");
  EXPECT_EQ(Joined(PathsNamed(home(), "dropped")), "[Documents/dropped-b.bin]");
  EXPECT_EQ(Joined(NamesIn(documents())), "[dropped-b.bin]");
  x_.SendCloseRequest(left[0]);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
}

}  // namespace
