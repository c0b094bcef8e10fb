// The test server as a program: it tells its port, serves its folder, logs
// each request as one JSON line, steers answers by query, and ends by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>

#include "platform/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

// Each test starts the server program on a fresh temporary folder and learns its port from the
// port file.
class ServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "site/list/version.list", "{\"file\": {}}");
    platform::ChildLaunch launch;
    launch.program = BRELT_TEST_HTTP_SERVER;
    launch.arguments = {"--folder", folder_ / "site", "--port-file", folder_ / "port",
                        "--log", folder_ / "requests.log", "--post-reply", "1", "--lifetime", "10"};
    launch.standard_output_file = folder_ / "server.out";
    launch.standard_error_file = folder_ / "server.err";
    server_ = platform::ChildProcess::Start(launch);
    // The port file's appearance marks the server as ready; two seconds are allowed for it.
    ASSERT_TRUE(brelt_test::WaitUntil([&] { return fs::exists(folder_ / "port"); },
                                      std::chrono::seconds(2)));
    port_ = std::stoi(ReadFile(folder_ / "port"));
  }
  void TearDown() override {
    // Waits for the server to end by itself, so no process outlives the test.
    if (server_.valid()) server_.Wait();
  }

  // Runs the curl program; returns its exit code, its output in *out.
  int Curl(std::vector<std::string> arguments, std::string* out) {
    platform::ChildLaunch launch;
    launch.program = std::string(BRELT_PROGRAM_DIR) + "/curl";
    launch.arguments = std::move(arguments);
    launch.standard_output_file = folder_ / "curl.out";
    launch.standard_error_file = folder_ / "curl.err";
    // Each run overwrites curl.out, so *out holds only this run's output.
    int code = platform::ChildProcess::Start(launch).Wait();
    *out = ReadFile(folder_ / "curl.out");
    return code;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  brelt_test::TempFolder folder_;
  platform::ChildProcess server_;
  int port_ = 0;
};

TEST_F(ServerProgramTest, ServesLogsAndEndsByItself) {
  // The program prints its port followed by a line break on standard output.
  EXPECT_EQ(ReadFile(folder_ / "server.out"), std::to_string(port_) + "\n");
  std::string out;
  // The query plays no part in which file is served.
  EXPECT_EQ(Curl({"-s", Url("/list/version.list?0f8e")}, &out), 0);
  EXPECT_EQ(out, "{\"file\": {}}");
  EXPECT_EQ(Curl({"-s", "-o", "/dev/null", "-w", "%{http_code}", Url("/missing")}, &out), 0);
  EXPECT_EQ(out, "404");
  // --path-as-is keeps curl from collapsing "/../port", so the server itself must refuse the ".."
  // step with 403 rather than serve the port file outside the site folder.
  EXPECT_EQ(Curl({"-s", "--path-as-is", "-o", "/dev/null", "-w", "%{http_code}",
                  Url("/../port")}, &out), 0);
  EXPECT_EQ(out, "403");
  EXPECT_EQ(Curl({"-s", "-o", "/dev/null", "-w", "%{http_code}",
                  Url("/list/version.list?brelt_status=503")}, &out), 0);
  EXPECT_EQ(out, "503");
  // The body is 12 bytes and Content-Length says so, but only 3 arrive before the close; curl
  // reports this short transfer with exit code 18.
  EXPECT_EQ(Curl({"-s", Url("/list/version.list?brelt_drop_after=3")}, &out), 18);
  EXPECT_EQ(out, "{\"f");
  // The file part takes the name temp.zip from ";filename=", and the text part has no filename.
  EXPECT_EQ(Curl({"-s", "-b", "a=1; b=2", "-F", "roomres=@" + (folder_ / "port") + ";filename=temp.zip",
                  "-F", "_charset_=utf-8", Url("/upload")}, &out), 0);
  // "1" is the value given to the server as --post-reply.
  EXPECT_EQ(out, "1");

  EXPECT_EQ(server_.Wait(), 0);  // within its lifetime of ten seconds, long enough for a loaded machine
  std::ifstream log(folder_ / "requests.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // Six requests give six lines: the missing, refused, error and dropped answers are logged too.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find("\"path\":\"/list/version.list\",\"query\":\"0f8e\""), std::string::npos);
  EXPECT_NE(lines[5].find("\"cookies\":[[\"a\",\"1\"],[\"b\",\"2\"]]"), std::string::npos);
  EXPECT_NE(lines[5].find("{\"name\":\"roomres\",\"filename\":\"temp.zip\""), std::string::npos);
  // A text part has no filename and no Content-Type header, so the log shows null and "".
  EXPECT_NE(lines[5].find("{\"name\":\"_charset_\",\"filename\":null,\"contentType\":\"\","
                          "\"content\":\"utf-8\"}"),
            std::string::npos);
}

}  // namespace
