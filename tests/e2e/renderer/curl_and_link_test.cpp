// "KVCurl" and "openLinkOtherBrowser" in the real brelt under Xvfb: curl
// fetching from a loopback test server (output byte for byte, arguments kept
// whole, exit codes as texts, commands side by side, bad input), and links
// opened in a stand-in default browser named by a temporary XDG configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/stand_in_browser.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/e2e/support/x_display.h"
#include "tests/support/http_test_server.h"
#include "tests/support/installed_locale.h"
#include "tests/support/processes_mentioning.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::HttpResponse;
using platform::MessageBoxRecord;

// UTF-8 text with characters outside ASCII, blanks and line breaks.
const char kPage[] = "caf\xc3\xa9 \xe2\x82\xac 100\r\n\tline \xf0\x9f\x99\x82 end\n";

class NativePage : public ::testing::Test {
 protected:
  void SetUp() override { run_.SetDisplay(screen_.name()); }

  void Open(const std::string& script) {
    run_.AddProgramFile("web/index.html", "<!DOCTYPE html><html><body>" + std::string(brelt_test::kReportScript) +
                                              "<script>" + script + "</script></body></html>");
    run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
                "--remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort())});
  }
  // The system's curl in the run's program folder, as the build puts it there.
  void AddCurl() {
    fs::create_symlink(fs::canonical(fs::path(BRELT_PROGRAM_DIR) / "curl"), fs::path(run_.ProgramFolder()) / "curl");
  }
  std::string Report(const std::string& what) { return brelt_test::PageReports(server_, run_).Get(what); }
  std::vector<MessageBoxRecord> BoxesWhenThereAre(size_t count) {
    brelt_test::WaitUntil([&] { return run_.MessageBoxes().size() >= count; }, 20s, 100ms);
    return run_.MessageBoxes();
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::HttpTestServer server_;
  brelt_test::BreltRun run_;
};

MessageBoxRecord Box(const std::string& caption, const std::string& text) {
  return {caption, text, platform::MessageBoxButtons::kOk};
}

TEST_F(NativePage, KVCurlAnswersWithCurlsOutputOrTheTextOfItsExitCode) {
  server_.Route("GET", "/page", [](const brelt_test::HttpRequest&) { return HttpResponse::Text(200, kPage); });
  server_.Route("GET", "/header", [](const brelt_test::HttpRequest&) { return HttpResponse::Text(200, ""); });
  server_.Route("GET", "/latin1", [](const brelt_test::HttpRequest&) {
    return HttpResponse::Text(200, "a\xff\xfe" "b\xc3");
  });
  server_.Route("GET", "/big", [](const brelt_test::HttpRequest&) {
    return HttpResponse::Text(200, std::string(100 << 20, 'x') + "\xe9");
  });
  server_.Route("GET", "/slow", [](const brelt_test::HttpRequest& request) {
    HttpResponse response = HttpResponse::Text(200, "slow " + request.QueryValue("n"));
    response.delay = std::chrono::milliseconds(std::atoi(request.QueryValue("n").c_str()) * 300);
    return response;
  });
  AddCurl();
  Open("function curl(name, args) { brelt.KVCurl(args, function (r) { report(name, [r, this === brelt]); }); }"
       "var url = server + '/page';"
       "curl('page', ['-s', url]);"
       "curl('header', ['-s', '-H', 'X-Demo: a b  \"c\"', server + '/header']);"
       "curl('fail', ['-s', '--fail', server + '/missing']);"
       "curl('refused', ['-s', 'http://127.0.0.1:1/']);"
       "curl('latin1', ['-s', server + '/latin1']);"
       "brelt.KVCurl(['-s', server + '/big'], function (r) {"
       "  report('big', [r.suc, r.info.length, r.info.charCodeAt(0), r.info.charCodeAt(r.info.length - 1)]); });"
       // Two at once, the first to start the last to end: each gets its own output.
       "curl('slow3', ['-s', server + '/slow?n=3']); curl('slow1', ['-s', server + '/slow?n=1']);"
       "var many = []; for (var i = 0; i < 10000; ++i) many.push('-s'); many.push(url + '?many');"
       "curl('many', many);"
       "curl('nul', ['-s', 'a\\u0000b', url]);"
       "curl('empty', []);"
       "var thrown = [];"
       "[[], ['x', function () {}], [['-s'], function () {}, 3], [['-s']], [['-s'], 'f']].forEach(function (a) {"
       "  try { brelt.KVCurl.apply(brelt, a); thrown.push('none'); } catch (e) { thrown.push(e.message); } });"
       "report('thrown', thrown);");

  EXPECT_EQ("[\"arguments type error!\",\"arguments type error!\",\"arguments type error!\","
            "\"arguments type error!\",\"arguments type error!\"]",
            Report("thrown"));
  EXPECT_EQ("[{\"suc\":true,\"info\":" + std::string("\"caf\xc3\xa9 \xe2\x82\xac 100\\r\\n\\tline \xf0\x9f\x99\x82 end\\n\"") +
                "},true]",
            Report("page"));
  EXPECT_EQ("[{\"suc\":true,\"info\":\"\"},true]", Report("header"));
  EXPECT_EQ("[{\"suc\":false,\"info\":\"HTTP response code said error\"},true]", Report("fail"));
  EXPECT_EQ("[{\"suc\":false,\"info\":\"Couldn't connect to server\"},true]", Report("refused"));
  // Bytes that are not UTF-8 each become U+FFFD.
  EXPECT_EQ("[{\"suc\":true,\"info\":\"a\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd\"},true]", Report("latin1"));
  // 100 MB of output, ending in a byte that is not UTF-8.
  EXPECT_EQ("[true," + std::to_string((100 << 20) + 1) + ",120,65533]",
            brelt_test::PageReports(server_, run_).Get("big", 300s));
  EXPECT_EQ("[{\"suc\":true,\"info\":\"slow 3\"},true]", Report("slow3"));
  EXPECT_EQ("[{\"suc\":true,\"info\":\"slow 1\"},true]", Report("slow1"));
  EXPECT_NE(std::string::npos, Report("many").find("\"suc\":true"));
  EXPECT_EQ("[{\"suc\":false,\"info\":\"curl command execute is failed .\"},true]", Report("nul"));

  bool header_seen = false;
  for (const auto& request : server_.Requests()) {
    if (request.path != "/header") continue;
    header_seen = true;
    EXPECT_EQ("a b  \"c\"", request.Header("X-Demo"));
  }
  EXPECT_TRUE(header_seen);
  // The empty command line answers with a box only.
  const std::vector<MessageBoxRecord> boxes = BoxesWhenThereAre(2);
  EXPECT_EQ(2u, boxes.size());
  for (const MessageBoxRecord& box : {Box("Curl Task System Error : ", "command line is empty !"),
                                      Box("SubProcess Utils System Error : ", "an argument holds a NUL byte")}) {
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), box), boxes.end()) << box.caption << box.text;
  }
  EXPECT_EQ(0u, brelt_test::PageReports(server_, run_).Count("empty"));
  EXPECT_TRUE(run_.Running());
}

// Nor on the search path: the bare name is looked for there only, never in
// the current folder, where a curl lies too.
TEST_F(NativePage, KVCurlWithoutCurlInTheProgramFolderSaysItCannotStart) {
  const fs::path current = fs::path(run_.ProgramFolder()).parent_path().parent_path();  // brelt's
  const fs::path planted = current / "curl";
  fs::create_directories(current / "bin");
  brelt_test::WriteFile(planted, "#!/bin/sh\n/usr/bin/touch \"$0.ran\"\n");
  fs::permissions(planted, fs::perms::owner_all);
  run_.SetEnvironment("PATH", ".:" + (current / "bin").string());
  Open("brelt.KVCurl(['-s', server + '/page'], function (r) { report('answer', r); });");
  EXPECT_EQ("{\"suc\":false,\"info\":\"curl command execute is failed .\"}", Report("answer"));
  EXPECT_EQ(std::vector<MessageBoxRecord>({Box("SubProcess Utils System Error : ", "No such file or directory")}),
            BoxesWhenThereAre(1));
  EXPECT_FALSE(fs::exists(current / "curl.ran"));
}

// The system's text of an error comes in the user's language, in UTF-8 as
// every text of the system, whatever the character set of the user's locale.
TEST_F(NativePage, ASystemErrorTextIsUtf8UnderALatin5Locale) {
  for (const char* name : {brelt_test::kLatin5Locale, "tr_TR.UTF-8"}) {
    if (!brelt_test::LocaleInstalled(name)) GTEST_SKIP() << name << " is not installed";
  }
  locale_t turkish = newlocale(LC_ALL_MASK, "tr_TR.UTF-8", static_cast<locale_t>(nullptr));
  const std::string no_such_file = strerror_l(ENOENT, turkish);
  freelocale(turkish);
  run_.SetEnvironment("LC_ALL", brelt_test::kLatin5Locale);
  fs::create_directories(run_.temp().path() / "bin");
  run_.SetEnvironment("PATH", (run_.temp().path() / "bin").string());  // no curl anywhere
  Open("brelt.KVCurl(['-s', server + '/page'], function (r) { report('answer', r); });");
  EXPECT_EQ("{\"suc\":false,\"info\":\"curl command execute is failed .\"}", Report("answer"));
  EXPECT_EQ(std::vector<MessageBoxRecord>({Box("SubProcess Utils System Error : ", no_such_file)}),
            BoxesWhenThereAre(1))
      << "expected " << no_such_file;
}

// Whether a process has ended (gone, or a zombie that nobody reaps).
bool HasEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const size_t close_paren = line.rfind(')');
  return close_paren != std::string::npos && line.size() > close_paren + 2 && line[close_paren + 2] == 'Z';
}

// A curl command fetching from a server that never ends does not outlive
// brelt when the user closes the window.
TEST_F(NativePage, ClosingTheWindowEndsACurlCommandThatStillRuns) {
  AddCurl();
  Open("brelt.KVCurl(['-s', server + '/endless?brelt_endless=1&brelt_chunk_ms=100'], function () {});");
  const std::string fetch = "/endless?brelt_endless";
  ASSERT_TRUE(brelt_test::WaitUntil([&] { return !brelt_test::ProcessesMentioning(fetch).empty(); }, 30s, 100ms));
  const std::vector<pid_t> curl = brelt_test::ProcessesMentioning(fetch);
  brelt_test::XDisplay display(screen_.name());
  const std::vector<unsigned long> windows = display.WaitForWindows(run_.pid(), 1, 30s);
  ASSERT_EQ(1u, windows.size());
  display.SendCloseRequest(windows[0]);
  EXPECT_EQ(std::optional<int>(0), run_.WaitForExit(30s));
  for (pid_t pid : curl) {
    const bool ended = brelt_test::WaitUntil([&] { return HasEnded(pid); }, 30s, 100ms);
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "curl " << pid << " still runs";
  }
}

// The stand-in browser is started with an option of its own before the address.
TEST_F(NativePage, OpenLinkOtherBrowserGivesTheAddressToTheDefaultBrowserAsOneArgumentAndNeverAsAnOption) {
  brelt_test::StandInBrowser browser("--new-window %u");
  Open("var thrown = [];"
       "[[], [5], [{}]].forEach(function (a) {"
       "  try { brelt.openLinkOtherBrowser.apply(brelt, a); thrown.push('none'); } catch (e) { thrown.push(e.message); } });"
       "report('thrown', thrown);"
       "report('returned', typeof brelt.openLinkOtherBrowser('http://127.0.0.1/a b?q=\"x\"&y=$(id)', 'ignored'));"
       "brelt.openLinkOtherBrowser('-new-tab');"
       "brelt.openLinkOtherBrowser('');");
  EXPECT_EQ("[\"arguments type error!\",\"arguments type error!\",\"arguments type error!\"]", Report("thrown"));
  EXPECT_EQ("\"undefined\"", Report("returned"));
  EXPECT_EQ("[--new-window]\n[http://127.0.0.1/a b?q=\"x\"&y=$(id)]\n", browser.WaitForOpened());
  const std::vector<MessageBoxRecord> boxes = BoxesWhenThereAre(2);
  EXPECT_EQ(2u, boxes.size());
  for (const MessageBoxRecord& box : {Box("Link Target Task System Error : ", "url is empty ..."),
                                      Box("Link Target Task System Error : ", "url starts with \"-\" ...")}) {
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), box), boxes.end()) << box.text;
  }
  std::this_thread::sleep_for(1s);  // nothing more arrives: "-new-tab" never reached the browser
  EXPECT_EQ("[--new-window]\n[http://127.0.0.1/a b?q=\"x\"&y=$(id)]\n", browser.Opened());
}

// The desktop file names the browser without its folder, and PATH starts with
// an empty element, which stands for the current folder (as "PATH=$EXTRA:$PATH"
// leaves one): the browser is the program on the search path, never a file of
// that name in the folder that brelt was started in.
TEST_F(NativePage, ABrowserNamedWithoutItsFolderIsNeverTakenFromTheCurrentFolder) {
  brelt_test::StandInBrowser browser("%u", true, false);
  const fs::path program = browser.program();
  const fs::path planted = run_.temp().path() / program.filename();
  brelt_test::WriteFile(planted, "#!/bin/sh\necho \"$@\" >> '" + (run_.temp() / "planted.txt") + "'\n");
  fs::permissions(planted, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  run_.SetEnvironment("PATH", ":" + program.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin"));
  Open("brelt.openLinkOtherBrowser('http://127.0.0.1/page');");
  EXPECT_EQ("[http://127.0.0.1/page]\n", browser.WaitForOpened());
  EXPECT_FALSE(fs::exists(run_.temp() / "planted.txt"));
}

// XDG folders given as relative paths are no folders by the XDG rules: the
// default browser is not chosen by a mimeapps.list and a desktop file below
// the folder that brelt was started in, but by the user's folders in HOME.
TEST_F(NativePage, RelativeXdgFoldersNeverChooseTheBrowser) {
  brelt_test::StandInBrowser browser;
  const fs::path stand_in = fs::path(browser.program()).parent_path().parent_path();
  const fs::path home = run_.temp().path() / "home";
  fs::create_directories(home / ".local");
  fs::create_directory_symlink(stand_in / "config", home / ".config");
  fs::create_directory_symlink(stand_in / "data", home / ".local/share");
  const fs::path current = run_.temp().path();  // brelt's current folder
  const fs::path planted = current / "planted";
  brelt_test::WriteFile(planted, "#!/bin/sh\necho \"$@\" >> '" + (run_.temp() / "planted.txt") + "'\n");
  fs::permissions(planted, fs::perms::owner_all);
  brelt_test::WriteFile(current / "config/mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/http=planted.desktop\n");
  brelt_test::WriteFile(current / "data/applications/planted.desktop",
                        "[Desktop Entry]\nType=Application\nName=Planted\nExec=" + planted.string() +
                            " %u\nMimeType=x-scheme-handler/http;\n");
  run_.SetEnvironment("HOME", home.string());
  run_.SetEnvironment("XDG_CONFIG_HOME", "config");
  run_.SetEnvironment("XDG_DATA_HOME", "data");
  Open("brelt.openLinkOtherBrowser('http://127.0.0.1/page');");
  EXPECT_EQ("[http://127.0.0.1/page]\n", browser.WaitForOpened());
  EXPECT_FALSE(fs::exists(run_.temp() / "planted.txt"));
}

TEST_F(NativePage, ADefaultBrowserThatDoesNotExistOpensNothingAndSaysNothing) {
  brelt_test::StandInBrowser browser("%u", false);
  Open("brelt.openLinkOtherBrowser('http://127.0.0.1/');"
       "setTimeout(function () { report('done', true); }, 1500);");
  EXPECT_EQ("true", Report("done"));
  EXPECT_EQ("", browser.Opened());
  EXPECT_TRUE(run_.MessageBoxes().empty());
  EXPECT_TRUE(run_.Running());
}

}  // namespace
