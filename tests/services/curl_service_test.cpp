// Downloads and uploads against the loopback test server: the bytes, the
// cookies, the multipart parts and headers, the reply text, and what is left
// on disk when the server refuses, fails or breaks off.
#include "services/curl_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>

#include "platform/message_box.h"
#include "services/cookie_string.h"
#include "services/path_encoding.h"
#include "tests/support/fifo_swap.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

std::string Bytes(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 31 + 7) & 0xff);
  return bytes;
}

// The resident memory of this process.
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Runs `transfer` on a thread of its own and answers how far the resident
// memory of this process grew above where it was before, at most, while it ran.
size_t MostGrowthWhile(const std::function<bool()>& transfer, bool* result) {
  const size_t before = ResidentBytes();
  size_t most = before;
  auto done = std::async(std::launch::async, transfer);
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    most = std::max(most, ResidentBytes());
  }
  *result = done.get();
  return most - before;
}

class CurlServiceTest : public ::testing::Test {
 protected:
  CurlServiceTest() : server_(folder_ / "site") {
    std::lock_guard<std::mutex> lock(g_cookie_string_lock);
    g_cookieString.clear();
  }
  // Downloads and returns what the download printed.
  std::string Download(const std::string& folder, const std::string& name, const std::string& url,
                       bool* ok) {
    testing::internal::CaptureStdout();
    *ok = CurlService().Download(folder, name, url);
    return testing::internal::GetCapturedStdout();
  }

  brelt_test::TempFolder folder_;
  HttpTestServer server_;
  platform::ScopedMessageBoxRecorder boxes_;
};

TEST_F(CurlServiceTest, DownloadStoresTheBytesInANewFolderWithoutCookiesWhenNoneAreKnown) {
  const std::string content = Bytes(3 * 1024 * 1024 + 17);
  WriteFile(folder_ / "site/items/model.zip", content);
  const std::string target = folder_ / "cache/new/deeper";
  bool ok = false;
  EXPECT_EQ(Download(target, "model.zip", server_.Url("/items/model.zip?v=1"), &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFile(target + "/model.zip"), content);
  EXPECT_EQ(fs::directory_iterator(target)->path().filename(), "model.zip");  // nothing else left
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].target, "/items/model.zip?v=1");
  EXPECT_FALSE(server_.Requests()[0].HasHeader("Cookie"));
}

TEST_F(CurlServiceTest, DownloadSendsTheCookieText) {
  WriteFile(folder_ / "site/a.txt", "a");
  MergeCookieItem("session=abc");
  MergeCookieItem("lang=en");
  bool ok = false;
  Download(folder_ / "out", "a.txt", server_.Url("/a.txt"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(server_.Requests()[0].Header("Cookie"), "session=abc; lang=en");
}

TEST_F(CurlServiceTest, SlowReplyIsStillDownloadedWhole) {
  const std::string content = Bytes(20 * 1024);
  WriteFile(folder_ / "site/slow.bin", content);
  bool ok = false;
  Download(folder_ / "out", "slow.bin", server_.Url("/slow.bin?brelt_delay_ms=200&brelt_chunk_ms=5"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFile(folder_ / "out/slow.bin"), content);
}

// A failed download leaves neither the error page nor the part that arrived,
// and the file that an earlier download of the same target left stays as it was.
TEST_F(CurlServiceTest, FailedDownloadKeepsTheEarlierFileAndPrintsTheCode) {
  const std::string good = Bytes(1000);
  WriteFile(folder_ / "site/good.bin", good);
  WriteFile(folder_ / "site/big.bin", Bytes(200 * 1024));
  HttpTestServer closed;
  const std::string refused_url = closed.Url("/big.bin");
  closed.Stop();
  struct Case {
    std::string url;
    std::string printed;
  } cases[] = {
      {server_.Url("/missing.zip"), "22:download file failed!\n"},
      {server_.Url("/big.bin?brelt_status=403"), "22:download file failed!\n"},
      {server_.Url("/big.bin?brelt_status=500"), "22:download file failed!\n"},
      {server_.Url("/big.bin?brelt_drop_after=70000"), "18:download file failed!\n"},
      {refused_url, "7:download file failed!\n"},
  };
  const fs::path out = folder_.path() / "out";
  bool ok = false;
  Download(out.string(), "big.bin", server_.Url("/good.bin"), &ok);
  ASSERT_TRUE(ok);
  for (const Case& c : cases) {
    ok = true;
    EXPECT_EQ(Download(out.string(), "big.bin", c.url, &ok), c.printed) << c.url;
    EXPECT_FALSE(ok) << c.url;
    EXPECT_EQ(ReadFile(out / "big.bin"), good) << c.url;
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << c.url;
  }
  EXPECT_TRUE(boxes_.Records().empty());
}

// The side file that receives the body fits the name limit whatever the
// target's name: a name of 250 bytes, in ASCII and in CJK letters.
TEST_F(CurlServiceTest, DownloadToTheLongestNamesWorks) {
  const std::string content = Bytes(5000);
  WriteFile(folder_ / "site/long.bin", content);
  std::string cjk;
  for (int i = 0; i < 82; ++i) cjk += "\xE6\xA8\xA1";  // 82 three-byte letters
  for (const std::string& name : {std::string(246, 'n') + ".zip", cjk + ".zip"}) {
    ASSERT_EQ(name.size(), 250u);
    const fs::path out = folder_.path() / "out";
    fs::remove_all(out);
    bool ok = false;
    EXPECT_EQ(Download(out.string(), name, server_.Url("/long.bin"), &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(out / name), content);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  }
}

// Addresses of other schemes are refused before anything is read, also when a
// server redirects to one.
TEST_F(CurlServiceTest, OnlyHttpAddressesAreFetched) {
  const std::string secret = "local secret\n";
  WriteFile(folder_ / "secret.txt", secret);
  const std::string file_url = "file://" + (folder_ / "secret.txt");
  HttpTestServer closed;
  const std::string dict_url = "dict://127.0.0.1:" + std::to_string(closed.port()) + "/d:word";
  closed.Stop();

  for (const std::string& url : {file_url, dict_url}) {
    bool ok = true;
    EXPECT_EQ(Download(folder_ / "out", "t.txt", url, &ok), "1:download file failed!\n") << url;
    EXPECT_FALSE(ok) << url;
    EXPECT_FALSE(fs::exists(folder_.path() / "out/t.txt")) << url;
  }
  bool ok = false;
  Download(folder_ / "out", "t.txt", server_.Url("/r?brelt_location=" + file_url), &ok);
  EXPECT_NE(ReadFile(folder_.path() / "out/t.txt"), secret);

  WriteFile(folder_ / "f.bin", "x");
  for (const std::string& url : {file_url, dict_url}) {
    std::string result = "unset";
    EXPECT_FALSE(CurlService().Upload(result, folder_.path() / "f.bin", url, "d", "f.bin")) << url;
    EXPECT_EQ(result, "") << url;
  }
  EXPECT_EQ(ReadFile(folder_ / "secret.txt"), secret);
}

// A transfer that gets nothing for the stall time fails, whether the server
// stalls before its reply or in the middle of it; the earlier file stays.
TEST_F(CurlServiceTest, StalledTransfersFailAfterTheStallTime) {
  brelt_test::ScopedEnvironment stall(kTransferStallVariable, "1");
  const std::string good = Bytes(1000);
  WriteFile(folder_ / "site/good.bin", good);
  WriteFile(folder_ / "site/big.bin", Bytes(200 * 1024));
  WriteFile(folder_ / "f.bin", "x");
  server_.Route("POST", "/reply", [](const HttpRequest&) { return HttpResponse::Text(200, "partial reply"); });
  bool ok = false;
  Download(folder_ / "out", "big.bin", server_.Url("/good.bin"), &ok);
  ASSERT_TRUE(ok);

  auto downloads = std::async(std::launch::async, [&] {
    std::string printed;
    for (const char* query : {"?brelt_delay_ms=600000", "?brelt_stall_after=70000"}) {
      printed += Download(folder_ / "out", "big.bin", server_.Url(std::string("/big.bin") + query), &ok);
      printed += ok ? "true\n" : "false\n";
    }
    return printed;
  });
  auto upload = [&](const std::string& query) {
    return std::async(std::launch::async, [this, query] {
      std::string result;
      const bool uploaded = CurlService().Upload(result, folder_.path() / "f.bin", server_.Url("/reply" + query),
                                                 "d", "f.bin");
      return result + (uploaded ? " true" : " false");
    });
  };
  auto stalled_upload = upload("?brelt_delay_ms=600000");
  auto half_upload = upload("?brelt_stall_after=4");

  // Not ended in time: the server breaks off, so that the test ends anyway.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const bool in_time = downloads.wait_until(limit) == std::future_status::ready &&
                       stalled_upload.wait_until(limit) == std::future_status::ready &&
                       half_upload.wait_until(limit) == std::future_status::ready;
  if (!in_time) server_.Stop();
  EXPECT_TRUE(in_time);
  EXPECT_EQ(downloads.get(), "28:download file failed!\nfalse\n28:download file failed!\nfalse\n");
  EXPECT_EQ(stalled_upload.get(), " false");
  EXPECT_EQ(half_upload.get(), "part false");
  EXPECT_EQ(ReadFile(folder_ / "out/big.bin"), good);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path() / "out"), fs::directory_iterator()), 1);
}

TEST_F(CurlServiceTest, DownloadIntoAFolderThatCannotBeMadeThrows) {
  WriteFile(folder_ / "a file", "x");
  bool ok = false;
  EXPECT_THROW(Download(folder_ / "a file/sub", "x", server_.Url("/x"), &ok),
               fs::filesystem_error);
  testing::internal::GetCapturedStdout();
}

TEST_F(CurlServiceTest, UploadSendsTheExactPartsHeadersAndCookies) {
  const std::string content = std::string("PK\x03\x04\0\r\n--", 10) + Bytes(100000);
  WriteFile(folder_ / "scene/temp.zip", content);
  MergeCookieItem("session=abc");
  server_.Route("POST", "/upload", [](const HttpRequest&) { return HttpResponse::Text(200, "OK\r\n"); });
  std::string result;
  EXPECT_TRUE(CurlService().Upload(result, folder_.path() / "scene/temp.zip", server_.Url("/upload"),
                                   "{\"title\":\"r\xC3\xA4um\"}", "scene.zip"));
  EXPECT_EQ(result, "OK");
  ASSERT_EQ(server_.Requests().size(), 1u);
  const HttpRequest request = server_.Requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("Expect"), "100-continue");
  EXPECT_EQ(request.Header("Content-Type").rfind("multipart/form-data", 0), 0u);
  EXPECT_EQ(request.Header("charset"), "UTF-8");
  EXPECT_EQ(request.Header("Cookie"), "session=abc");
  ASSERT_EQ(request.parts.size(), 3u);
  EXPECT_EQ(request.parts[0].name, "filePicName");
  EXPECT_EQ(request.parts[0].filename, "scene.zip");
  EXPECT_EQ(request.parts[0].content, content);
  EXPECT_EQ(request.parts[1].name, "data");
  EXPECT_FALSE(request.parts[1].has_filename);
  EXPECT_EQ(request.parts[1].content, "{\"title\":\"r\xC3\xA4um\"}");
  EXPECT_EQ(request.parts[2].name, "_charset_");
  EXPECT_EQ(request.parts[2].content, "utf-8");
}

// The reply text is taken from the whole body, however libcurl cuts it up.
TEST_F(CurlServiceTest, UploadReplyTextIsTheWholeBodyTrimmedAndCut) {
  WriteFile(folder_ / "f.bin", "x");
  const std::string long_reply = Bytes(5000);
  struct Case {
    std::string query;
    std::string body;
    std::string expected;
  } cases[] = {
      {"", "OK\r\n", "OK"},
      {"", "1", "1"},
      {"", "", ""},
      {"", "\r\n", "\r"},
      {"", std::string("A\0B\n", 4), "A"},
      {"?brelt_chunk_ms=20", "first part-" + std::string(1500, 'y') + "\n", "first part-" + std::string(1012, 'y')},
      {"?brelt_status=500", "server error\n", "server error"},
  };
  for (const Case& c : cases) {
    server_.Route("POST", "/reply", [&c](const HttpRequest&) { return HttpResponse::Text(200, c.body); });
    std::string result = "unset";
    EXPECT_TRUE(CurlService().Upload(result, folder_.path() / "f.bin", server_.Url("/reply" + c.query), "d", "f.bin"));
    EXPECT_EQ(result, c.expected) << c.query << " " << c.body.substr(0, 20);
  }
}

// However long the reply, the upload keeps no more of it than the page gets.
TEST_F(CurlServiceTest, UploadOfAHugeReplyKeepsItsMemory) {
  WriteFile(folder_ / "f.bin", "x");
  const size_t huge = 256 * 1024 * 1024;
  struct Case {
    std::string body;
    char fill;
    std::string expected;
  } cases[] = {
      {"accepted", '\n', "accepted"},
      {"", 'y', std::string(1023, 'y')},
  };
  for (const Case& c : cases) {
    server_.Route("POST", "/huge", [&c, huge](const HttpRequest&) {
      HttpResponse response = HttpResponse::Text(200, c.body);
      response.fill = c.fill;
      response.fill_bytes = huge;
      return response;
    });
    std::string result;
    bool uploaded = false;
    const size_t growth = MostGrowthWhile(
        [&] { return CurlService().Upload(result, folder_.path() / "f.bin", server_.Url("/huge"), "d", "f.bin"); },
        &uploaded);
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(result, c.expected);
    EXPECT_LT(growth, 32u * 1024 * 1024);
  }
}

// libcurl keeps every trailer line after a chunked body and sets them no
// limit: a transfer whose trailer lines run on fails soon after they pass the
// header limit, with its memory kept, while a few of them do no harm.
TEST_F(CurlServiceTest, TrailerLinesWithoutEndFailTheTransferAndKeepItsMemory) {
  WriteFile(folder_ / "f.bin", "x");
  const struct Case {
    size_t trailer_bytes;
    bool succeeds;
  } cases[] = {{4 * 1024, true}, {64 * 1024 * 1024, false}};
  for (const Case& c : cases) {
    server_.Route("*", "/t", [&c](const HttpRequest&) {
      HttpResponse response = HttpResponse::Text(200, "the body");
      response.trailer_bytes = c.trailer_bytes;
      return response;
    });
    std::string reply;
    const std::function<bool()> transfers[] = {
        [&] { return CurlService().Download(folder_ / "out", "t.txt", server_.Url("/t")); },
        [&] { return CurlService().Upload(reply, folder_.path() / "f.bin", server_.Url("/t"), "d", "f.bin"); },
    };
    for (const auto& transfer : transfers) {
      bool succeeded = !c.succeeds;
      testing::internal::CaptureStdout();  // a failed download prints its code
      const size_t growth = MostGrowthWhile(transfer, &succeeded);
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_EQ(succeeded, c.succeeds) << c.trailer_bytes << " " << printed;
      EXPECT_LT(growth, 32u * 1024 * 1024) << c.trailer_bytes;
    }
    EXPECT_EQ(fs::exists(folder_ / "out/t.txt"), c.succeeds);
    EXPECT_EQ(reply, "the body");  // the body came before the trailer lines
    fs::remove_all(folder_ / "out");
  }
}

// A path that is not a file that can be read is sent as an unreadable file
// is: the form goes without its file part, and no box is shown.
TEST_F(CurlServiceTest, UploadOfAFolderOrFifoSendsTheFormWithoutTheFile) {
  fs::create_directories(folder_.path() / "a folder");
  ASSERT_EQ(mkfifo((folder_ / "a fifo").c_str(), 0600), 0);
  server_.Route("POST", "/upload", [](const HttpRequest&) { return HttpResponse::Text(200, "OK"); });
  for (const char* name : {"a folder", "a fifo"}) {
    std::string result;
    EXPECT_TRUE(CurlService().Upload(result, folder_.path() / name, server_.Url("/upload"), "d", "f.bin")) << name;
    EXPECT_EQ(result, "OK");
  }
  ASSERT_EQ(server_.Requests().size(), 2u);
  for (const HttpRequest& request : server_.Requests()) {
    ASSERT_EQ(request.parts.size(), 2u);
    EXPECT_EQ(request.parts[0].name, "data");
    EXPECT_EQ(request.parts[1].name, "_charset_");
  }
  EXPECT_TRUE(boxes_.Records().empty());
}

// A FIFO put in the file's place after the upload looked at it must not
// stall the upload's reading (the address has no server: each upload fails
// at once after reading).
TEST_F(CurlServiceTest, AFifoSwappedInAtAnyMomentNeverStallsTheUploadsReading) {
  const fs::path file = folder_.path() / "swapped.bin";
  const std::string nowhere = "http://127.0.0.1:1/upload";
  EXPECT_TRUE(brelt_test::ReadsEndWhileAFifoIsSwappedIn(file, "bytes", [&] {
    std::string result;
    CurlService().Upload(result, file, nowhere, "d", "f.bin");
  }));
}

TEST_F(CurlServiceTest, UploadOfAMissingFileSendsNothing) {
  std::string result;
  EXPECT_FALSE(CurlService().Upload(result, folder_.path() / "missing.zip", server_.Url("/upload"), "d", "m.zip"));
  EXPECT_EQ(result, "upload file is not exists . ");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(CurlServiceTest, UploadToAServerThatBreaksOffFails) {
  WriteFile(folder_ / "f.bin", "x");
  HttpTestServer closed;
  const std::string url = closed.Url("/upload");
  closed.Stop();
  std::string result = "unset";
  EXPECT_FALSE(CurlService().Upload(result, folder_.path() / "f.bin", url, "d", "f.bin"));
  EXPECT_EQ(result, "");

  server_.Route("POST", "/drop", [](const HttpRequest&) { return HttpResponse::Text(200, "partial reply"); });
  EXPECT_FALSE(CurlService().Upload(result, folder_.path() / "f.bin", server_.Url("/drop?brelt_drop_after=4"), "d", "f.bin"));
  EXPECT_EQ(result, "part");
}

// The reply text does not depend on how the body is cut into chunks.
TEST(ReplyBufferTest, TextIsTheSameWhereverTheBodyIsCut) {
  struct Case {
    std::string body;
    std::string text;
  } cases[] = {
      {"", ""},
      {"OK\r\n", "OK"},
      {"\r\n", "\r"},
      {"\n\nX\n", "\n\nX"},
      {std::string("A\0B\n", 4), "A"},
      {std::string("\0\n", 2), ""},
      {std::string("ab\n\0\n", 5), "ab"},
      {std::string(1030, 'x') + "\n", std::string(1023, 'x')},
      {std::string(1020, 'x') + "\n\n\n\n\n\ny", std::string(1020, 'x') + "\n\n\n"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.body.size(); ++cut) {
      CurlService::ReplyBuffer buffer;
      buffer.Append(c.body.data(), cut);
      buffer.Append(c.body.data() + cut, c.body.size() - cut);
      EXPECT_EQ(buffer.Text(), c.text) << "cut at " << cut << " of " << c.body.size();
    }
    CurlService::ReplyBuffer bytewise;
    for (char byte : c.body) bytewise.Append(&byte, 1);
    EXPECT_EQ(bytewise.Text(), c.text);
  }
}

TEST(TrimTrailingControlsTest, RemovesTrailingControlBytesButNeverTheFirst) {
  struct Case {
    std::string chunk;
    size_t kept;
  } cases[] = {
      {"OK\r\n", 2}, {"OK", 2}, {std::string("a\0\t\r\n", 5), 1}, {"\n\n", 1}, {"\n", 1}, {" x \n", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimTrailingControls(c.chunk.data(), c.chunk.size()), c.kept);
}

}  // namespace
