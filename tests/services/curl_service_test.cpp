// Downloads and uploads against the loopback test server: the bytes, the
// cookies, the multipart parts and headers, the reply text, and what is left
// on disk when the server refuses, fails or breaks off.
#include "services/curl_service.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "platform/message_box.h"
#include "services/cookie_string.h"
#include "services/path_encoding.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;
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

class CurlServiceTest : public ::testing::Test {
 protected:
  CurlServiceTest() : server_(folder_ / "site") {
    std::lock_guard<std::mutex> lock(g_cookieStringLock);
    g_cookieString.clear();
  }
  // Downloads and returns what the download printed.
  std::string Download(const std::string& folder, const std::string& name, const std::string& url,
                       bool* ok) {
    testing::internal::CaptureStdout();
    *ok = CurlService().Download(bx::ToWide(folder), bx::ToWide(name), url);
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

// A failed download leaves no file: not the error page, not the part that
// arrived, and not the earlier file that the download was to replace.
TEST_F(CurlServiceTest, FailedDownloadLeavesNoFileAndPrintsTheCode) {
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
  for (const Case& c : cases) {
    const fs::path out = folder_.path() / "out";
    fs::remove_all(out);
    WriteFile(out / "big.bin", "an earlier download");
    bool ok = true;
    EXPECT_EQ(Download(out.string(), "big.bin", c.url, &ok), c.printed) << c.url;
    EXPECT_FALSE(ok) << c.url;
    EXPECT_TRUE(fs::is_empty(out)) << c.url;
  }
  EXPECT_TRUE(boxes_.Records().empty());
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
  EXPECT_FALSE(request.parts[1].hasFilename);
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
