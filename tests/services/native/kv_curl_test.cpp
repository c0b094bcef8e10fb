// "KVCurl" on a standalone page with the real curl program of the program
// folder against the loopback test server: what reaches the page when curl
// prints more than a page's string can hold, and when the process has no
// descriptor left to read what curl printed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/app_paths.h"
#include "services/native/curl_task.h"
#include "tests/services/native/native_files_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/installed_locale.h"
#include "tests/support/open_file_limit.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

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

// An element of the list that is not a string, and an empty string, add no
// argument that curl sees: curl, given an empty address, would fail the
// whole command with its code 3.
TEST_F(KVCurl, ElementsThatAreNotStringsOrAreEmptyReachCurlAsNoArgument) {
  server_.Route("GET", "/hello", [](const HttpRequest&) { return HttpResponse::Text(200, "hello"); });
  const std::string url = JsString(server_.Url("/hello"));
  EXPECT_EQ("{\"suc\":true,\"info\":\"hello\"}", Answer("brelt.KVCurl(['-s', 5, " + url + ", null, ''], done)"));
  EXPECT_EQ("{\"suc\":true,\"info\":\"hello\"}", Answer("brelt.KVCurl([{}, " + url + ", '-s', true], done)"));
  EXPECT_TRUE(boxes_.Records().empty());
}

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

// The page's arguments are UTF-8, and curl takes them as UTF-8 whatever the
// user's locale: an address with a name beyond ASCII reaches its own host
// (names below "localhost" are the loopback address), where in the plain C
// locale curl refused it and in a Latin-1 one looked up another name.
TEST_F(KVCurl, AnAddressBeyondAsciiReachesItsHostInAnyLocale) {
  server_.Route("GET", "/host", [](const HttpRequest& request) { return HttpResponse::Text(200, request.Header("Host")); });
  const std::string port = std::to_string(server_.port());
  for (const char* locale : {"C", brelt_test::kLatin1Locale}) {
    if (!brelt_test::LocaleInstalled(locale)) continue;
    const brelt_test::ScopedEnvironment user_locale("LC_ALL", locale);
    EXPECT_EQ(Answer("brelt.KVCurl(['-s', 'http://b\u00fccher.localhost:" + port + "/host'], done)"),
              "{\"suc\":true,\"info\":\"xn--bcher-kva.localhost:" + port + "\"}")
        << locale;
  }
}

// curl ended well, but the process had no descriptor left to open its output
// with: that is no empty output. The task's box says why and the page gets no
// answer, as when the launch itself fails; nothing of the launch is left in
// the temporary folder, and with descriptors free again the next command is
// answered. The stand-in curl prints, then waits on a FIFO until every
// descriptor is taken.
TEST_F(KVCurl, OutputThatCannotBeOpenedForWantOfDescriptorsIsNotAnsweredAsEmpty) {
  brelt_test::TempFolder program;
  AppPaths::SetRoot((program.path() / "brelt").string());
  const fs::path curl = program.path() / "curl";
  brelt_test::WriteFile(curl, "#!/bin/sh\nprintf 'curl output'\n[ -p \"$1\" ] && read line < \"$1\"\nexit 0\n");
  fs::permissions(curl, fs::perms::owner_all);
  const fs::path hold = program.path() / "hold";
  ASSERT_EQ(0, mkfifo(hold.c_str(), 0600));
  const fs::path temporary = program.path() / "tmp";
  fs::create_directory(temporary);
  const brelt_test::ScopedEnvironment temporary_folder("TMPDIR", temporary.string());
  const std::string answered = "{\"suc\":true,\"info\":\"curl output\"}";
  EXPECT_EQ(answered, Answer("brelt.KVCurl(['at once'], done)"));

  page_->Run("brelt.KVCurl([" + JsString(hold.string()) + "], done)");
  int writer = -1;  // opens once curl waits on the FIFO, after it printed
  ASSERT_TRUE(brelt_test::WaitUntil(
      [&] { return (writer = open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, std::chrono::seconds(30)));
  brelt_test::NoFreeDescriptors taken;
  ASSERT_EQ(3, write(writer, "go\n", 3));
  const bool ended =
      brelt_test::PumpUntil([&] { return Answers() > 1 || !boxes_.Records().empty(); }, std::chrono::seconds(30));
  taken.Release();
  close(writer);
  ASSERT_TRUE(ended);
  brelt_test::PumpPending();

  EXPECT_EQ(1, Answers()) << page_->Json("answers[1]");
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_EQ("Curl Task System Error : ", boxes_.Records()[0].caption);
  EXPECT_NE(std::string::npos, boxes_.Records()[0].text.find("Too many open files")) << boxes_.Records()[0].text;
  EXPECT_TRUE(brelt_test::NamesIn(temporary).empty());
  EXPECT_EQ(answered, Answer("brelt.KVCurl(['again'], done)"));
}

}  // namespace
