// The real brelt openweb around its pages: captions from titles, the console
// log, the error page, a renderer that is killed, script dialogs through the
// message-box seam, the space bar, downloads through the file-dialog seam, and
// the context menu with the developer tools, driven as a user would (xdotool).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box_log.h"
#include "tests/e2e/support/x_display.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::Rgb;
using brelt_test::WaitUntil;
namespace fs = std::filesystem;

const Rgb kGreen{16, 192, 32};
const Rgb kBlue{32, 64, 208};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    pclose(pipe);
  }
  return output;
}

class PageEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { run_.SetDisplay(screen_.name()); }

  void StartOpenWeb(const std::vector<std::string>& switches) {
    std::vector<std::string> arguments{"openweb",
                                       "--remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort())};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    run_.Start(arguments);
  }

  unsigned long MainWindow() { return brelt_test::WaitForMainWindow(x_, run_); }

  // Runs xdotool on the test's screen.
  void Xdo(const std::string& arguments) {
    EXPECT_EQ(std::system(("DISPLAY=" + screen_.name() + " xdotool " + arguments).c_str()), 0) << arguments;
  }

  // The text of the page shown now, as a user copies it: select all, copy.
  std::string PageText() {
    Xdo("mousemove 300 300 click 1 key ctrl+a key ctrl+c");
    std::this_thread::sleep_for(300ms);
    return CommandOutput("DISPLAY=" + screen_.name() + " xclip -o -selection clipboard 2>/dev/null");
  }

  // The page's text once the error page shows, or the last text seen.
  std::string ErrorPageText() {
    std::string text;
    WaitUntil([&] { return (text = PageText()).find("Failed to load URL") != std::string::npos; }, 30s, 500ms);
    return text;
  }

  // The requests for `path` that the server received.
  std::vector<HttpRequest> RequestsFor(const std::string& path) {
    std::vector<HttpRequest> found;
    for (const HttpRequest& request : server_.Requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }

  bool WaitForRequest(const std::string& path, size_t count = 1) {
    return WaitUntil([&] { return RequestsFor(path).size() >= count; }, 30s, 50ms);
  }

  // Clicks until the page has asked for `path` (a click before the page is
  // ready goes nowhere).
  bool ClickUntilRequested(const std::string& click, const std::string& path) {
    return WaitUntil(
        [&] {
          Xdo(click);
          return WaitUntil([&] { return !RequestsFor(path).empty(); }, 1s, 50ms);
        },
        30s, 0ms);
  }

  // Presses the space bar three times, then Enter, and answers how many of
  // the spaces the page counted (see kSpaceCounter).
  std::string SpacesThatReachThePage() {
    Xdo("key space space space Return");
    if (!WaitForRequest("/report")) return "no report";
    return RequestsFor("/report").back().QueryValue("spaces");
  }

  void ServePage(const std::string& path, const std::string& html) {
    server_.Route("GET", path, [html](const HttpRequest&) { return HttpResponse::Html(html); });
  }

  void CloseAndExpectExit(unsigned long window) {
    x_.SendCloseRequest(window);
    EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
  }

  // A home folder of the run's own whose Documents folder is "My Documents"
  // (made by the program when it needs it); returns that folder.
  fs::path UseOwnHome() {
    const fs::path home = run_.temp().path() / "home";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n";
    run_.SetEnvironment("HOME", home.string());
    run_.SetEnvironment("XDG_CONFIG_HOME", (home / ".config").string());
    return home / "My Documents";
  }

  // `bytes` at `path`, as an attachment named `name`.
  void OfferAttachment(const std::string& path, const std::string& name, const std::string& bytes) {
    server_.Route("GET", path, [name, bytes](const HttpRequest&) {
      HttpResponse response = HttpResponse::Text(200, bytes);
      response.headers = {{"Content-Type", "application/octet-stream"},
                          {"Content-Disposition", "attachment; filename=\"" + name + "\""}};
      return response;
    });
  }

  // Runs brelt on a page whose download starts at once, with every save dialog
  // accepted as it is, and expects the dialog to have proposed nothing:
  // accepting an empty proposal is cancelling, so nothing is written anywhere.
  // Has brelt accept every file dialog as it is proposed and log each; the log.
  fs::path AcceptEveryFileDialog() {
    const fs::path dialogs = run_.temp().path() / "dialogs.log";
    run_.SetEnvironment("BRELT_FILE_DIALOG_ANSWERS", "accept");
    run_.SetEnvironment("BRELT_FILE_DIALOG_LOG", dialogs.string());
    return dialogs;
  }

  void ExpectADownloadWithoutAProposal() {
    OfferAttachment("/file.zip", "a.zip", "zip bytes");
    ServePage("/download", "<html><body><a id='a' href='/file.zip' download>a</a>"
                           "<script>document.getElementById('a').click();</script></body></html>");
    const fs::path dialogs = AcceptEveryFileDialog();
    StartOpenWeb({"--url=" + server_.Url("/download")});
    const unsigned long window = MainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dialogs) == "save\tcancel\n"; }, 30s, 50ms))
        << ReadFile(dialogs) << run_.StandardError();
    EXPECT_TRUE(run_.Running());
    CloseAndExpectExit(window);
  }

  // Answers the next dialog of the run titled `title` with `key`, as a user at
  // the keyboard does. Nothing gives a dialog the keyboard's focus on a screen
  // without a window manager, and a dialog loses the keys it gets for a moment
  // after it appears: the key is pressed until the dialog goes.
  bool AnswerDialog(const std::string& title, const std::string& key) {
    unsigned long dialog = 0;
    const bool shown = WaitUntil(
        [&] {
          for (unsigned long window : x_.WindowsOf(run_.pid())) {
            if (x_.Title(window) == title &&
                std::find(answered_.begin(), answered_.end(), window) == answered_.end()) {
              dialog = window;
            }
          }
          return dialog != 0;
        },
        30s, 100ms);
    if (!shown) return false;
    answered_.push_back(dialog);
    const std::string press = "DISPLAY=" + screen_.name() + " xdotool windowfocus --sync " + std::to_string(dialog) +
                              " 2>/dev/null && sleep 0.3 && DISPLAY=" + screen_.name() + " xdotool key " + key;
    return WaitUntil(
        [&] {
          if (std::system(press.c_str()) != 0) return false;
          return WaitUntil(
              [&] {
                const std::vector<unsigned long> now = x_.WindowsOf(run_.pid());
                return std::find(now.begin(), now.end(), dialog) == now.end();
              },
              1s, 50ms);
        },
        60s, 0ms);
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::XDisplay x_{screen_.name()};
  brelt_test::HttpTestServer server_;
  BreltRun run_;
  std::vector<unsigned long> answered_;  // dialogs answered by AnswerDialog
};

TEST_F(PageEventsTest, TitleBecomesTheCaptionAndConsoleMessagesGoToConsoleLog) {
  // All on one line, so that every message has line 1. A huge title and odd
  // console texts (a lone surrogate, a NUL, 2 MB) come before the last ones.
  run_.AddProgramFile(
      "web/index.html",
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>first</title></head><body><script>"
      "document.title = 'T'.repeat(100000); console.log('\\uD800 lone'); console.log('a\\u0000b');"
      "console.log('x'.repeat(2 << 20)); console.log('one'); console.log('two\\nlines\\r\\nend');"
      "document.title = 'The page \\u00e9';</script></body></html>");
  StartOpenWeb({"--localurl=/web/index.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitUntil([&] { return x_.Title(window) == "The page \xc3\xa9"; }, 30s, 50ms)) << x_.Title(window);

  const fs::path log = fs::path(run_.ProgramFolder()) / "console.log";
  const std::string source = "file://" + run_.ProgramFolder() + "/web/index.html";
  const std::string dashes = "-----------------------\r\n";
  const std::string last = "Message: two\nlines\r\nend\r\nSource: " + source + "\r\nLine: 1\r\n" + dashes;
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find(last) != std::string::npos; }, 30s, 50ms))
      << ReadFile(log).substr(0, 300);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("Message: one\r\nSource: " + source + "\r\nLine: 1\r\n" + dashes + last), std::string::npos);
  EXPECT_NE(text.find("Message: \xef\xbf\xbd lone\r\n"), std::string::npos);  // made valid UTF-8
  EXPECT_NE(text.find("Message: " + std::string(2 << 20, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\r\r\n"), std::string::npos);
  size_t entries = 0;
  for (size_t at = text.find(dashes); at != std::string::npos; at = text.find(dashes, at + 1)) ++entries;
  EXPECT_EQ(entries, 5u);
  CloseAndExpectExit(window);
}

// Nothing reads a FIFO at the console log's name: writing the first message
// must not stop the window (the title after it still changes, closing works).
TEST_F(PageEventsTest, AFifoAtTheConsoleLogsNameNeverFreezesTheWindow) {
  run_.AddProgramFile("web/index.html",
                      "<html><head><title>first</title></head><body><script>console.log('one');"
                      "setTimeout(function () { document.title = 'after'; }, 500);</script></body></html>");
  const fs::path log = fs::path(run_.ProgramFolder()) / "console.log";
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  StartOpenWeb({"--localurl=/web/index.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitUntil([&] { return x_.Title(window) == "after"; }, 30s, 50ms)) << x_.Title(window);
  EXPECT_TRUE(WaitUntil([&] { return run_.StandardError().find(log.string()) != std::string::npos; }, 10s, 50ms))
      << run_.StandardError();
  EXPECT_EQ(fs::status(log).type(), fs::file_type::fifo);
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, FailedLoadShowsTheErrorPageWithTheAddressAsText) {
  const std::string port = std::to_string(brelt_test::FreeLoopbackPort());
  const std::string address = "http://127.0.0.1:" + port + "/<b>bold</b><img src=x onerror=\"document.title='ran'\">";
  StartOpenWeb({"--url=" + address});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  const std::string text = ErrorPageText();
  ASSERT_NE(text.find("Failed to load URL"), std::string::npos) << text << run_.StandardError();
  // WebKit hands over the address as it loaded it, with < and > encoded; the
  // markup that a page could hold shows as text either way.
  EXPECT_NE(text.find("Failed to load URL http://127.0.0.1:" + port + "/"), std::string::npos) << text;
  EXPECT_NE(text.find("bold"), std::string::npos) << text;
  EXPECT_NE(text.find("(-102)."), std::string::npos) << text;
  EXPECT_NE(x_.Title(window), "ran");
  CloseAndExpectExit(window);
}

// A local page that is not there (a mistyped switch, a damaged installation)
// is a failed load like any other, told as a missing file.
TEST_F(PageEventsTest, AMissingLocalPageShowsTheErrorPage) {
  StartOpenWeb({"--localurl=/web/missing.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  const std::string text = ErrorPageText();
  ASSERT_NE(text.find("Failed to load URL"), std::string::npos) << text << run_.StandardError();
  const std::string page = (fs::path(run_.ProgramFolder()) / "web" / "missing.html").string();
  EXPECT_NE(text.find("Failed to load URL file://" + page + " with error "), std::string::npos) << text;
  EXPECT_NE(text.find("(-6)."), std::string::npos) << text;
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, KilledRendererBringsTheStartAddressBack) {
  ServePage("/start", "<html><body style='background:rgb(16,192,32)'>start</body></html>");
  run_.AddProgramFile("web/index.html", "<html><body style='background:rgb(32,64,208)'>local</body></html>");
  StartOpenWeb({"--localurl=/web/index.html", "--url=" + server_.Url("/start")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  // A web process still starting up is not killed: WebKit ends the program when its
  // new helper dies before it has said who it is.
  ASSERT_TRUE(x_.WaitForPixel(300, 300, kBlue, 30s)) << run_.StandardError();
  for (pid_t web_process : run_.WebProcesses()) kill(web_process, SIGKILL);
  ASSERT_TRUE(WaitForRequest("/start")) << run_.StandardError();
  EXPECT_TRUE(x_.WaitForPixel(300, 300, kGreen, 30s));

  // On the start address itself a second end loads nothing, and brelt goes on.
  for (pid_t web_process : run_.WebProcesses()) kill(web_process, SIGKILL);
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(RequestsFor("/start").size(), 1u);
  EXPECT_TRUE(run_.Running());
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, ScriptDialogsAreMessageBoxesAndThePageSeesTheAnswers) {
  ServePage("/dialogs",
            "<html><body><script>alert('x');"
            "var c = confirm('y'); var p = prompt('question', 'default');"
            "fetch('/report?confirm=' + c + '&prompt=' + p);</script></body></html>");
  for (const std::string answer : {"ok", "cancel"}) {
    BreltRun run;
    run.SetDisplay(screen_.name());
    run.SetEnvironment("BRELT_MESSAGE_BOX_ANSWER", answer);
    run.Start({"openweb", "--url=" + server_.Url("/dialogs")});
    const size_t before = RequestsFor("/report").size();
    ASSERT_TRUE(WaitForRequest("/report", before + 1)) << run.StandardError();
    const HttpRequest report = RequestsFor("/report").back();
    EXPECT_EQ(report.QueryValue("confirm"), answer == "ok" ? "true" : "false");
    EXPECT_EQ(report.QueryValue("prompt"), "null");
    const std::vector<platform::MessageBoxRecord> expected = {
        {"Alert", "x", platform::MessageBoxButtons::kOk},
        {"Alert", "y", platform::MessageBoxButtons::kOkCancel},
        {"Prompt", "not support prompt dialog", platform::MessageBoxButtons::kOk},
    };
    EXPECT_EQ(run.MessageBoxes(), expected) << answer;
  }
}

// Without the seam the boxes are real dialogs on the display, answered at the
// keyboard: Return is OK, Escape cancels a box that has Cancel.
TEST_F(PageEventsTest, ScriptDialogsOnTheDisplayAreAnsweredAtTheKeyboard) {
  ServePage("/dialogs",
            "<html><body><script>alert('x'); var first = confirm('first'); var second = confirm('second');"
            "fetch('/report?first=' + first + '&second=' + second);</script></body></html>");
  run_.SetEnvironment(platform::kMessageBoxLogVariable, "");
  StartOpenWeb({"--url=" + server_.Url("/dialogs")});

  ASSERT_TRUE(AnswerDialog("Alert", "Return")) << "the alert " << run_.StandardError();
  ASSERT_TRUE(AnswerDialog("Alert", "Escape")) << "the first confirm " << run_.StandardError();
  ASSERT_TRUE(AnswerDialog("Alert", "Return")) << "the second confirm " << run_.StandardError();
  ASSERT_TRUE(WaitForRequest("/report")) << run_.StandardError();
  EXPECT_EQ(RequestsFor("/report").back().QueryValue("first"), "false");
  EXPECT_EQ(RequestsFor("/report").back().QueryValue("second"), "true");
}

TEST_F(PageEventsTest, SpaceBarOnlyTypesInEditableFields) {
  ServePage("/keys",
            "<html><body style='margin:0'><input id='field' style='position:fixed;top:0;left:0;width:200px'>"
            "<div style='height:5000px'></div><script>"
            "document.addEventListener('keydown', function (e) { if (e.key === 'Enter')"
            "  fetch('/report?scroll=' + window.scrollY + '&field=' + encodeURIComponent("
            "document.getElementById('field').value)); }); fetch('/ready');</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/keys")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  // Keys that come before the page has its listener would be lost.
  ASSERT_TRUE(WaitForRequest("/ready"));
  std::this_thread::sleep_for(1s);
  // Outside the field the page does not scroll.
  Xdo("mousemove 600 400 click 1");
  std::this_thread::sleep_for(300ms);
  Xdo("key space space Return");
  ASSERT_TRUE(WaitForRequest("/report"));
  EXPECT_EQ(RequestsFor("/report").back().QueryValue("scroll"), "0");
  // Inside it a blank is typed.
  Xdo("mousemove 50 8 click 1");
  std::this_thread::sleep_for(300ms);
  Xdo("key a space b Return");
  ASSERT_TRUE(WaitForRequest("/report", 2));
  EXPECT_EQ(RequestsFor("/report").back().QueryValue("field"), "a b");
  CloseAndExpectExit(window);
}

// Counts the space keys that reach the page, and reports the count at Enter.
constexpr char kSpaceCounter[] =
    "var spaces = 0; document.addEventListener('keydown', function (e) { if (e.key === ' ') ++spaces;"
    "  if (e.key === 'Enter') fetch('/report?spaces=' + spaces); });";

// A page that goes while its field has the focus takes that focus with it:
// the next page has no field in focus, so the space bar does not reach it.
// The next page says that it is ready through brelt's round trip to the
// window's side, which answers only after it has taken every earlier word of
// the page's process.
TEST_F(PageEventsTest, SpaceBarOnTheNextPageIsNotTakenForTheFieldOfThePageBefore) {
  ServePage("/form",
            "<html><body style='margin:0'><input id='field' style='position:fixed;top:0;left:0;width:200px'><script>"
            "var field = document.getElementById('field');"
            "field.addEventListener('focus', function () { fetch('/focused'); });"
            "document.addEventListener('keydown', function (e) {"
            "  if (e.key === 'Enter' && document.activeElement === field) location.href = '/next'; });"
            "fetch('/ready');</script></body></html>");
  ServePage("/next",
            "<html><body><script>" + std::string(kSpaceCounter) +
            "brelt.updateRt(function () { fetch('/next-ready'); });</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/form")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForRequest("/ready"));
  ASSERT_TRUE(ClickUntilRequested("mousemove 50 8 click 1", "/focused"));
  Xdo("key a Return");
  ASSERT_TRUE(WaitForRequest("/next-ready"));
  EXPECT_EQ(SpacesThatReachThePage(), "0");
  CloseAndExpectExit(window);
}

// So does a frame that is removed while its field has the focus; the page
// hears of the removal through the same round trip.
TEST_F(PageEventsTest, SpaceBarAfterAFrameWithTheFocusWentIsNotTakenForItsField) {
  ServePage("/inner",
            "<html><body style='margin:0'><input id='field' style='position:fixed;top:0;left:0;width:200px'><script>"
            "var field = document.getElementById('field');"
            "field.addEventListener('focus', function () { fetch('/focused'); });"
            "document.addEventListener('keydown', function (e) {"
            "  if (e.key === 'Enter') parent.document.querySelector('iframe').remove(); });"
            "fetch('/ready');</script></body></html>");
  ServePage("/outer",
            "<html><body style='margin:0'>"
            "<iframe src='/inner' style='position:fixed;top:40px;left:0;width:400px;height:200px;border:0'></iframe>"
            "<script>" + std::string(kSpaceCounter) +
            "new MutationObserver(function () { brelt.updateRt(function () { fetch('/removed'); }); })"
            "  .observe(document.body, {childList: true});</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/outer")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForRequest("/ready"));
  ASSERT_TRUE(ClickUntilRequested("mousemove 50 48 click 1", "/focused"));
  Xdo("key a Return");
  ASSERT_TRUE(WaitForRequest("/removed"));
  EXPECT_EQ(SpacesThatReachThePage(), "0");
  CloseAndExpectExit(window);
}

// And so does a web process that ends while a field has the focus: the page
// that comes back in its place has none.
TEST_F(PageEventsTest, SpaceBarAfterTheWebProcessEndedIsNotTakenForAFieldOfTheEndedPage) {
  ServePage("/start", "<html><body><script>location.href = '/form';</script></body></html>");
  ServePage("/form",
            "<html><body style='margin:0'><input id='field' style='position:fixed;top:0;left:0;width:200px'><script>"
            "document.getElementById('field').addEventListener('focus', function () {"
            "  brelt.updateRt(function () { fetch('/focused'); }); });" + std::string(kSpaceCounter) +
            "brelt.updateRt(function () { fetch('/form-ready'); });</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/start")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForRequest("/form-ready"));
  ASSERT_TRUE(ClickUntilRequested("mousemove 50 8 click 1", "/focused"));
  for (pid_t web_process : run_.WebProcesses()) kill(web_process, SIGKILL);
  ASSERT_TRUE(WaitForRequest("/form-ready", 2)) << run_.StandardError();
  EXPECT_EQ(SpacesThatReachThePage(), "0");
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, DraggedLinksAreRefused) {
  // A refused drag never reaches the page under the pointer.
  ServePage("/drag",
            "<html><body style='margin:0;height:100%'><a href='/elsewhere' style='position:fixed;top:100px;"
            "left:100px;font-size:40px'>link</a><script>"
            "document.addEventListener('dragstart', function () { fetch('/dragstart'); });"
            "document.addEventListener('dragenter', function () { fetch('/dragenter'); });"
            "fetch('/ready');</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/drag")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForRequest("/ready"));
  std::this_thread::sleep_for(1s);
  std::string drag = "mousemove 130 120 mousedown 1";
  for (int step = 1; step <= 30; ++step) drag += " sleep 0.05 mousemove_relative -- 8 8";
  Xdo(drag + " sleep 0.3 mouseup 1");
  ASSERT_TRUE(WaitForRequest("/dragstart")) << "the link was not dragged";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(RequestsFor("/dragenter").empty());
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, GeolocationIsGranted) {
  // Without a location service here the position stays unknown, but the request is not refused.
  ServePage("/where",
            "<html><body><script>navigator.geolocation.getCurrentPosition("
            "function () { fetch('/report?code=0'); },"
            "function (e) { fetch('/report?code=' + e.code); }, {timeout: 5000});</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/where")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForRequest("/report")) << run_.StandardError();
  EXPECT_NE(RequestsFor("/report").front().QueryValue("code"), "1");  // 1: PERMISSION_DENIED
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, SpotifyLinksGoToTheDesktopsHandlerOtherSchemesShowTheErrorPage) {
  const fs::path home = run_.temp().path() / "home";
  const fs::path opened = run_.temp().path() / "opened.txt";
  const fs::path handler = home / "spotify-handler.sh";
  fs::create_directories(home / "applications");
  fs::create_directories(home / "config");
  std::ofstream(handler.string()) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  std::ofstream((home / "applications" / "spotify-test.desktop").string())
      << "[Desktop Entry]\nType=Application\nName=Spotify test\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/spotify;\n";
  std::ofstream((home / "config" / "mimeapps.list").string())
      << "[Default Applications]\nx-scheme-handler/spotify=spotify-test.desktop\n";
  run_.SetEnvironment("XDG_DATA_HOME", home.string());
  run_.SetEnvironment("XDG_CONFIG_HOME", (home / "config").string());
  ServePage("/links", "<html><body><script>setTimeout(function () { location.href = 'spotify:track:1'; }, 300);"
                      "</script></body></html>");
  StartOpenWeb({"--url=" + server_.Url("/links")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(opened) == "spotify:track:1"; }, 30s, 50ms)) << run_.StandardError();
  EXPECT_EQ(PageText().find("Failed to load URL"), std::string::npos);
  CloseAndExpectExit(window);

  BreltRun other;
  other.SetDisplay(screen_.name());
  other.Start({"openweb", "--url=nosuchscheme:thing"});
  ASSERT_EQ(x_.WaitForWindows(other.pid(), 1, 30s).size(), 1u);
  std::string text;
  EXPECT_TRUE(WaitUntil([&] { return (text = PageText()).find("(-302).") != std::string::npos; }, 30s, 500ms))
      << text;
  EXPECT_NE(text.find("Failed to load URL nosuchscheme:thing"), std::string::npos) << text;
}

// A plain link whose answer is an attachment downloads it: the page that had the link stays, with no error page over it,
// and its title stays the window's caption.
TEST_F(PageEventsTest, ALinkToAnAttachmentDownloadsItAndThePageStays) {
  OfferAttachment("/file.zip", "a.zip", "zip bytes");
  ServePage("/page",
            "<html><head><title>The page</title></head><body style='background:rgb(16,192,32)'>"
            "<a id='link' href='/file.zip'>file</a><script>"
            "setTimeout(function () { document.getElementById('link').click(); }, 300);</script></body></html>");
  const fs::path documents = UseOwnHome();
  run_.SetEnvironment("BRELT_FILE_DIALOG_ANSWERS", "accept");
  StartOpenWeb({"--url=" + server_.Url("/page")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(WaitUntil([&] { return ReadFile(documents / "a.zip") == "zip bytes"; }, 30s, 50ms))
      << run_.StandardError();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(x_.WaitForPixel(300, 300, kGreen, 10s)) << "the page did not stay";
  EXPECT_EQ(x_.Title(window), "The page");
  EXPECT_EQ(RequestsFor("/page").size(), 1u);
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, DownloadsAreOfferedForTheDocumentsFolder) {
  server_.Route("GET", "/file.zip", [](const HttpRequest&) {
    HttpResponse response = HttpResponse::Text(200, "zip bytes");
    response.headers = {{"Content-Type", "application/zip"}, {"Content-Disposition", "attachment; filename=a.zip"}};
    return response;
  });
  server_.Route("GET", "/evil", [](const HttpRequest&) {
    HttpResponse response = HttpResponse::Text(200, "evil bytes");
    response.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", "attachment; filename=\"../../outside.txt\""}};
    return response;
  });
  ServePage("/downloads",
            "<html><body><script>"
            "function get(path) { var a = document.createElement('a'); a.href = path; a.download = '';"
            "  document.body.appendChild(a); a.click(); }"
            "get('/file.zip'); setTimeout(function () { get('/evil'); }, 500);</script></body></html>");

  const fs::path documents = UseOwnHome();
  const fs::path home = documents.parent_path();
  const fs::path dialogs = AcceptEveryFileDialog();
  StartOpenWeb({"--url=" + server_.Url("/downloads")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);

  // The save dialog proposed the Documents folder (made when missing) and the suggested name.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(documents / "a.zip") == "zip bytes"; }, 30s, 50ms))
      << ReadFile(dialogs) << run_.StandardError();
  EXPECT_NE(ReadFile(dialogs).find("save\t" + (documents / "a.zip").string() + "\n"), std::string::npos);
  // A suggested name with ".." steps stays inside the folder.
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(documents)) {
          if (ReadFile(entry.path()) == "evil bytes") return true;
        }
        return false;
      },
      30s, 50ms))
      << ReadFile(dialogs);
  EXPECT_FALSE(fs::exists(home / "outside.txt"));
  EXPECT_FALSE(fs::exists(run_.temp().path() / "outside.txt"));
  CloseAndExpectExit(window);
}

// The real save dialog proposes the Documents folder and the suggested name:
// Return saves the download there, Escape cancels the next one.
TEST_F(PageEventsTest, TheRealSaveDialogSavesIntoTheProposedFolderOrIsCancelled) {
  for (const std::string name : {"a.zip", "b.zip"}) OfferAttachment("/" + name, name, name + " bytes");
  // The second download starts once the first is saved.
  ServePage("/downloads",
            "<html><body><script>"
            "function get(path) { var a = document.createElement('a'); a.href = path; a.download = '';"
            "  document.body.appendChild(a); a.click(); }"
            "get('/a.zip'); (function poll() { fetch('/saved').then(function (r) { return r.text(); })"
            "  .then(function (saved) { if (saved === 'yes') get('/b.zip'); else setTimeout(poll, 200); }); })();"
            "</script></body></html>");
  const fs::path documents = UseOwnHome();
  server_.Route("GET", "/saved", [documents](const HttpRequest&) {
    return HttpResponse::Text(200, fs::exists(documents / "a.zip") ? "yes" : "no");
  });
  // GTK's list of recently used files: the run's own.
  run_.SetEnvironment("XDG_DATA_HOME", (run_.temp().path() / "data").string());
  StartOpenWeb({"--url=" + server_.Url("/downloads")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(AnswerDialog("Save File", "Return")) << run_.StandardError();
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(documents / "a.zip") == "a.zip bytes"; }, 30s, 50ms))
      << run_.StandardError();
  ASSERT_TRUE(AnswerDialog("Save File", "Escape")) << run_.StandardError();
  ASSERT_TRUE(WaitForRequest("/b.zip"));
  std::this_thread::sleep_for(1s);
  std::vector<std::string> saved;
  for (const fs::directory_entry& entry : fs::directory_iterator(documents)) saved.push_back(entry.path().filename());
  EXPECT_EQ(saved, std::vector<std::string>{"a.zip"}) << "the cancelled download was kept, or a partial file";
  CloseAndExpectExit(window);
}

TEST_F(PageEventsTest, WithoutADocumentsFolderTheSaveDialogProposesNothing) {
  const fs::path home = run_.temp().path() / "home";
  fs::create_directories(home / ".config");
  std::ofstream(home / "blocker") << "a file where the folder would be";
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/blocker/Documents\"\n";
  run_.SetEnvironment("HOME", home.string());
  run_.SetEnvironment("XDG_CONFIG_HOME", (home / ".config").string());
  ExpectADownloadWithoutAProposal();
}

// An empty HOME (a start from a service, or "env HOME= brelt") names no
// Documents folder: none is made in the folder that brelt was started in.
TEST_F(PageEventsTest, AnEmptyHomeGivesNoDocumentsFolderInTheCurrentFolder) {
  const fs::path config = run_.temp().path() / "config";  // without user-dirs.dirs
  fs::create_directories(config);
  run_.SetEnvironment("HOME", "");
  run_.SetEnvironment("XDG_CONFIG_HOME", config.string());
  ExpectADownloadWithoutAProposal();
  EXPECT_FALSE(fs::exists(run_.temp().path() / "Documents"));
}

// The pixel a little below and right of a right click at 300,300: the menu's when one is shown.
constexpr int kMenuX = 340, kMenuY = 312;

TEST_F(PageEventsTest, ContextMenuOnlyWithKvdebugAndItOpensTheDeveloperTools) {
  const std::string green_page = "<html><body style='background:rgb(16,192,32)'></body></html>";
  ServePage("/page", green_page);
  {
    BreltRun run;
    run.SetDisplay(screen_.name());
    run.Start({"openweb", "--url=" + server_.Url("/page"), "--remote-debugging-port=" +
                                                                std::to_string(brelt_test::FreeLoopbackPort())});
    ASSERT_EQ(x_.WaitForWindows(run.pid(), 1, 30s).size(), 1u);
    ASSERT_TRUE(x_.WaitForPixel(kMenuX, kMenuY, kGreen, 30s));
    Xdo("mousemove 300 300 click 3");
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(x_.PixelAt(kMenuX, kMenuY).Near(kGreen)) << "a menu is shown without KVDEBUG";
  }

  run_.SetEnvironment("KVDEBUG", "");
  StartOpenWeb({"--url=" + server_.Url("/page")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(x_.WaitForPixel(kMenuX, kMenuY, kGreen, 30s));
  Xdo("mousemove 300 300 click 3");
  ASSERT_TRUE(WaitUntil([&] { return !x_.PixelAt(kMenuX, kMenuY).Near(kGreen); }, 30s, 100ms))
      << "no menu with KVDEBUG";
  // "&Show DevTools": its mnemonic chooses it.
  Xdo("key s");
  const std::vector<unsigned long> windows = x_.WaitForWindows(run_.pid(), 2, 30s);
  EXPECT_EQ(windows.size(), 2u) << "no developer tools window";
  // The program ends once its last window, the developer tools' too, has closed.
  for (unsigned long shown : windows) x_.SendCloseRequest(shown);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
}

// The menu item stays off while the developer tools are open, and comes back
// once their window has closed: the closing popup is known by its address.
TEST_F(PageEventsTest, TheDeveloperToolsOpenAgainOnceTheirWindowHasClosed) {
  ServePage("/page", "<html><body style='background:rgb(16,192,32)'></body></html>");
  run_.SetEnvironment("KVDEBUG", "");
  StartOpenWeb({"--url=" + server_.Url("/page")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_TRUE(x_.WaitForPixel(kMenuX, kMenuY, kGreen, 30s));
    Xdo("mousemove 300 300 click 3");
    ASSERT_TRUE(WaitUntil([&] { return !x_.PixelAt(kMenuX, kMenuY).Near(kGreen); }, 30s, 100ms)) << "no menu";
    Xdo("key s");
    const std::vector<unsigned long> windows = x_.WaitForWindows(run_.pid(), 2, 30s);
    ASSERT_EQ(windows.size(), 2u) << "no developer tools window (a menu still open: its item did nothing)";
    // Closed as a user closes it: once it shows the inspector's page.
    const unsigned long tools = windows[0] == window ? windows[1] : windows[0];
    ASSERT_TRUE(WaitUntil([&] { return x_.Title(tools) == "Remote inspector"; }, 30s, 100ms)) << x_.Title(tools);
    // Meanwhile the item is off: its mnemonic chooses nothing and the menu
    // stays. The tools' window opened over the page; the page comes back on top.
    Xdo("windowraise " + std::to_string(window));
    ASSERT_TRUE(x_.WaitForPixel(kMenuX, kMenuY, kGreen, 30s));
    Xdo("mousemove 300 300 click 3");
    ASSERT_TRUE(WaitUntil([&] { return !x_.PixelAt(kMenuX, kMenuY).Near(kGreen); }, 30s, 100ms)) << "no menu";
    Xdo("key s");
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(x_.PixelAt(kMenuX, kMenuY).Near(kGreen)) << "the item was on: choosing it closed the menu";
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return x_.PixelAt(kMenuX, kMenuY).Near(kGreen); }, 30s, 100ms)) << "the menu stays";
    EXPECT_EQ(x_.WaitForWindows(run_.pid(), 2, 30s).size(), 2u);
    x_.SendCloseRequest(tools);
    ASSERT_EQ(x_.WaitForWindows(run_.pid(), 1, 30s), std::vector<unsigned long>{window});
  }
  x_.SendCloseRequest(window);
  EXPECT_EQ(run_.WaitForExit(30s), std::optional<int>(0)) << run_.StandardError();
}

}  // namespace
