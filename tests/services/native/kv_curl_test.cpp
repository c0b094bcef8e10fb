// "KVCurl" on a standalone page with the real curl program of the program
// folder against the loopback test server: what reaches the page when curl
// prints more than a page's string can hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/app_paths.h"
#include "services/native/curl_task.h"
#include "tests/services/native/native_files_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::JsString;

class KVCurl : public brelt_test::NativeFilesTest {
 protected:
  void SetUp() override {
    NativeFilesTest::SetUp();
    AppPaths::SetRoot((fs::path(BRELT_PROGRAM_DIR) / "brelt").string());  // with its curl
    // As many bytes as the query asks for, made as they go and without a length.
    server_.Route("GET", "/fill", [](const HttpRequest& request) {
      HttpResponse response = HttpResponse::Text(200, "");
      response.fill_bytes = std::stoull(request.QueryValue("bytes"));
      return response;
    });
  }

  std::string Curl(uintmax_t bytes) {
    const std::string url = server_.Url("/fill?bytes=" + std::to_string(bytes));
    return Answer("brelt.KVCurl(['-s', " + JsString(url) + "], done)", std::chrono::minutes(5));
  }

  brelt_test::HttpTestServer server_;
};

// Output longer than a JavaScript string can be is refused unread: reading it
// took memory several times its size, and the page's string then ended the
// renderer. Output of the longest length still fits the check.
TEST_F(KVCurl, OutputLongerThanAPageStringCanHoldIsRefusedUnread) {
  EXPECT_EQ(Curl(1000), "{\"suc\":true,\"info\":\"" + std::string(1000, 'x') + "\"}");
  // curl's output goes to a file in the temporary folder first.
  if (fs::space(fs::temp_directory_path()).available < kLongestCurlOutput + (uintmax_t{1} << 30)) {
    GTEST_SKIP() << "the temporary folder has no room for curl's output of over 2 GiB";
  }
  EXPECT_EQ(Curl(kLongestCurlOutput + 1),
            "{\"suc\":false,\"info\":\"curl output is too long for the page .\"}");
  EXPECT_TRUE(boxes_.Records().empty());
}

}  // namespace
