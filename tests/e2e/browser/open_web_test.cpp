// The real brelt openweb under Xvfb: the window over the work area with the
// page in it, the User-Agent of every request, requests that pass by any
// proxy, resizing, popups in windows of their own, and closing as a user does
// through the window manager.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/command_output.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/e2e/support/x_display.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::CommandOutput;
using brelt_test::Rgb;

const Rgb kGreen{16, 192, 32};
const Rgb kRed{224, 16, 16};
const Rgb kBlue{32, 64, 208};

// A green page with a red square in its bottom-right corner.
const std::string kPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>green</title><style>"
    "html,body{margin:0;height:100%;background:rgb(16,192,32)}"
    "#corner{position:fixed;right:0;bottom:0;width:60px;height:60px;background:rgb(224,16,16)}"
    "</style></head><body><div id='corner'></div></body></html>";

// Green only when the page could read a file beside it (file access from file pages).
const std::string kFileReadingPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
    "html,body{margin:0;height:100%;background:rgb(128,128,128)}"
    "#corner{position:fixed;right:0;bottom:0;width:60px;height:60px;background:rgb(224,16,16)}"
    "</style></head><body><div id='corner'></div><script>"
    "var request = new XMLHttpRequest();"
    "request.onload = function () {"
    "  if (request.responseText === 'readable') document.body.style.background = 'rgb(16,192,32)';"
    "};"
    "request.open('GET', 'data/beside.txt');"
    "request.send();"
    "</script></body></html>";

const std::string kPopupOpener =
    "<!DOCTYPE html><html><head><title>opener</title></head>"
    "<body style='margin:0;background:rgb(16,192,32)'>"
    "<script>window.open('popup.html', 'popup', 'width=300,height=200');</script></body></html>";
const std::string kPopup =
    "<!DOCTYPE html><html><head><title>popup</title></head>"
    "<body style='margin:0;background:rgb(32,64,208)'></body></html>";

// Each test has a screen of its own: tests run side by side.
class OpenWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    debugging_port_ = brelt_test::FreeLoopbackPort();
    run_.SetDisplay(screen_.name());
  }

  void StartOpenWeb(std::vector<std::string> switches) {
    std::vector<std::string> arguments{"openweb", "--remote-debugging-port=" + std::to_string(debugging_port_)};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    run_.Start(arguments);
  }

  unsigned long MainWindow() { return brelt_test::WaitForMainWindow(x_, run_); }

  ::testing::AssertionResult PageShownIn(const brelt_test::WindowGeometry& window, const Rgb& colour) {
    const int x = window.x + window.width / 2, y = window.y + window.height / 2;
    if (x_.WaitForPixel(x, y, colour, 30s)) return ::testing::AssertionSuccess();
    const Rgb seen = x_.PixelAt(x, y);
    return ::testing::AssertionFailure() << "the page is not on the screen (" << seen.red << "," << seen.green << ","
                                         << seen.blue << " at " << x << "," << y << "); processes:\n"
                                         << run_.Processes() << "stderr:\n" << run_.StandardError();
  }

  void CloseAndExpectExit(unsigned long window) {
    x_.SendCloseRequest(window);
    std::optional<int> code = run_.WaitForExit(30s);
    ASSERT_TRUE(code) << "brelt still runs after the close request";
    EXPECT_EQ(*code, 0);
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::XDisplay x_{screen_.name()};
  BreltRun run_;
  int debugging_port_ = 0;
};

TEST_F(OpenWebTest, LocalPageFillsTheWorkAreaAndClosingEndsTheProgram) {
  run_.AddProgramFile("web/index.html", kFileReadingPage);
  run_.AddProgramFile("web/data/beside.txt", "readable");
  ASSERT_EQ(std::system(("convert -size 32x32 xc:red 'ico:" + run_.ProgramFolder() + "/brelt.ico'").c_str()), 0);
  StartOpenWeb({"--localurl=/web/index.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);

  // Without a window manager the work area is the whole screen.
  const brelt_test::WindowGeometry geometry = x_.Geometry(window);
  const brelt_test::WindowGeometry screen = x_.ScreenSize();
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.y, 0);
  EXPECT_EQ(geometry.width, screen.width);
  EXPECT_EQ(geometry.height, screen.height);
  EXPECT_EQ(x_.Title(window), "brelt");
  EXPECT_TRUE(x_.HasIcon(window));
  EXPECT_TRUE(PageShownIn(geometry, kGreen));
  EXPECT_TRUE(x_.PixelAt(geometry.width - 10, geometry.height - 10).Near(kRed));

  // The remote inspector listens on the loopback address only.
  const std::string inspector = "127.0.0.1:" + std::to_string(debugging_port_);
  std::vector<std::string> listening = brelt_test::ListeningAddresses();
  EXPECT_NE(std::find(listening.begin(), listening.end(), inspector), listening.end());
  EXPECT_EQ(std::find(listening.begin(), listening.end(), "0.0.0.0:" + std::to_string(debugging_port_)),
            listening.end());

  CloseAndExpectExit(window);
  EXPECT_TRUE(x_.WindowsOf(run_.pid()).empty());
  EXPECT_TRUE(run_.MessageBoxes().empty());
  // The cache folder lies in the program folder.
  EXPECT_TRUE(std::filesystem::is_directory(run_.ProgramFolder() + "/cache"));
}

// A FIFO at the icon's name is no icon: the window shows the page without one
// instead of waiting for a writer before it shows anything.
TEST_F(OpenWebTest, AFifoAtTheIconsNameLeavesTheWindowWithoutAnIcon) {
  run_.AddProgramFile("web/index.html", kPage);
  ASSERT_EQ(mkfifo((run_.ProgramFolder() + "/brelt.ico").c_str(), 0600), 0);
  StartOpenWeb({"--localurl=/web/index.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(PageShownIn(x_.Geometry(window), kGreen));
  EXPECT_FALSE(x_.HasIcon(window));
  CloseAndExpectExit(window);
}

// The window has a title, a frame to resize it by and a close button, and
// can be neither minimised nor maximised.
TEST_F(OpenWebTest, TheWindowCanBeMovedResizedAndClosedButNotMinimisedOrMaximised) {
  run_.AddProgramFile("web/index.html", kPage);
  StartOpenWeb({"--localurl=/web/index.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  const brelt_test::WindowManagerOffer offer = x_.Offer(window);
  EXPECT_TRUE(offer.move);
  EXPECT_TRUE(offer.resize);
  EXPECT_TRUE(offer.close);
  EXPECT_TRUE(offer.title);
  EXPECT_FALSE(offer.minimise);
  EXPECT_FALSE(offer.maximise);
  EXPECT_FALSE(offer.minimise_button);
  EXPECT_FALSE(offer.maximise_button);
  CloseAndExpectExit(window);
}

TEST_F(OpenWebTest, WordsAfterOpenWebRunOnceTheWindowHasClosed) {
  run_.AddProgramFile("web/index.html", kPage);
  // The second openweb comes after the engine has been shut down: it ends the run.
  StartOpenWeb({"--localurl=/web/index.html", "openweb", "nosuchword"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(PageShownIn(x_.Geometry(window), kGreen));
  CloseAndExpectExit(window);
  EXPECT_EQ(run_.StandardOutput(), "");
}

TEST_F(OpenWebTest, ResizingTheWindowResizesTheBrowser) {
  run_.AddProgramFile("web/index.html", kPage);
  StartOpenWeb({"--localurl=/web/index.html"});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(PageShownIn(x_.Geometry(window), kGreen));

  for (const auto& [width, height] : {std::pair<int, int>{500, 400}, std::pair<int, int>{900, 640}}) {
    x_.Resize(window, width, height);
    // The page's bottom-right corner follows the window's.
    EXPECT_TRUE(x_.WaitForPixel(width - 20, height - 20, kRed, 20s)) << width << "x" << height;
    EXPECT_TRUE(x_.PixelAt(width - 80, height - 80).Near(kGreen));
  }
  CloseAndExpectExit(window);
}

// A page that wants the crosshair cursor everywhere.
const std::string kCrosshairPage =
    "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;cursor:crosshair;"
    "background:rgb(16,192,32)}</style></head><body></body></html>";

TEST_F(OpenWebTest, CursorChangesCanBeDisabled) {
  for (const bool disabled : {false, true}) {
    BreltRun run;
    run.SetDisplay(screen_.name());
    run.AddProgramFile("web/index.html", kCrosshairPage);
    std::vector<std::string> arguments{"openweb", "--localurl=/web/index.html",
                                       "--remote-debugging-port=" + std::to_string(debugging_port_)};
    if (disabled) arguments.push_back("--mouse-cursor-change-disabled");
    run.Start(arguments);
    const std::vector<unsigned long> windows = x_.WaitForWindows(run.pid(), 1, 30s);
    ASSERT_EQ(windows.size(), 1u);
    // A small window, so that the bare screen beside it shows the default cursor.
    x_.Resize(windows[0], 400, 300);
    ASSERT_TRUE(x_.WaitForPixel(200, 150, kGreen, 30s));
    x_.MovePointer(600, 500);
    std::this_thread::sleep_for(200ms);
    const unsigned long screen_cursor = x_.CursorSerial();
    EXPECT_TRUE(x_.WaitForCursor(200, 150, screen_cursor, /*same=*/disabled, 30s))
        << (disabled ? "the page changed the cursor" : "the page's cursor is not shown");
    x_.SendCloseRequest(windows[0]);
    EXPECT_EQ(run.WaitForExit(30s), std::optional<int>(0));
  }
}

TEST_F(OpenWebTest, ServerPageRequestsCarryTheProduct) {
  brelt_test::HttpTestServer server;
  auto serve = [&server](const std::string& path, const std::string& type, const std::string& body) {
    server.Route("GET", path, [type, body](const brelt_test::HttpRequest&) {
      brelt_test::HttpResponse response = brelt_test::HttpResponse::Text(200, body);
      response.headers = {{"Content-Type", type}};
      return response;
    });
  };
  // No charset anywhere: the page is green when the browser's default encoding is utf-8.
  serve("/page.html", "text/html",
        "<!DOCTYPE html><html><head><link rel='stylesheet' href='style.css'></head>"
        "<body><img src='missing.png'><script>"
        "if (document.characterSet === 'UTF-8') document.documentElement.className = 'utf8';"
        "</script></body></html>");
  serve("/style.css", "text/css",
        "html,body{margin:0;height:100%;background:rgb(128,128,128)}"
        "html.utf8,html.utf8 body{background:rgb(16,192,32)}");
  StartOpenWeb({"--url=" + server.Url("/page.html")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(PageShownIn(x_.Geometry(window), kGreen));
  ASSERT_TRUE(server.WaitForRequests(3, 20s));

  for (const brelt_test::HttpRequest& request : server.Requests())
    EXPECT_NE(request.Header("User-Agent").find("kovra brelt/2.0"), std::string::npos)
        << request.path << ": " << request.Header("User-Agent");
  CloseAndExpectExit(window);
  EXPECT_TRUE(run_.MessageBoxes().empty());
}

// brelt runs without a proxy: a proxy that the environment names (as a desktop
// or a login script sets it) sees none of the page's requests, a redirect's
// included, nor the remote inspector's own connections.
TEST_F(OpenWebTest, ServerPagesComeStraightFromTheirServerWhateverProxyTheEnvironmentNames) {
  brelt_test::HttpTestServer site;
  site.Route("GET", "/page.html", [](const brelt_test::HttpRequest&) { return brelt_test::HttpResponse::Html(kPage); });
  site.Route("GET", "/moved", [](const brelt_test::HttpRequest&) {
    brelt_test::HttpResponse moved = brelt_test::HttpResponse::Text(302, "");
    moved.headers.emplace_back("Location", "/page.html");
    return moved;
  });
  brelt_test::HttpTestServer proxy;
  proxy.Fallback([](const brelt_test::HttpRequest&) {
    return brelt_test::HttpResponse::Html("<html><body style='margin:0;background:rgb(32,64,208)'></body></html>");
  });
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    run_.SetEnvironment(name, proxy.Url(""));
  for (const char* name : {"no_proxy", "NO_PROXY"}) run_.SetEnvironment(name, "");
  StartOpenWeb({"--url=" + site.Url("/moved")});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  // The page arrives one way or the other, after a redirect; the proxy's answer is blue.
  ASSERT_TRUE(brelt_test::WaitUntil([&] { return !site.Requests().empty() || !proxy.Requests().empty(); }, 30s, 50ms));
  EXPECT_TRUE(PageShownIn(x_.Geometry(window), kGreen));
  // The remote inspector, which the developer tools show, names the page: its
  // front reaches the inspector's own socket without the proxy too.
  const std::string listing = "curl -s --noproxy '*' http://127.0.0.1:" + std::to_string(debugging_port_) + "/";
  const auto names_the_page = [&] { return CommandOutput(listing).find(site.Url("/page.html")) != std::string::npos; };
  EXPECT_TRUE(brelt_test::WaitUntil(names_the_page, 30s, 100ms)) << CommandOutput(listing);
  for (const brelt_test::HttpRequest& request : proxy.Requests()) {
    ADD_FAILURE() << "through the proxy: " << request.method << " " << request.target;
  }
  CloseAndExpectExit(window);
}

TEST_F(OpenWebTest, PopupKeepsTheProgramRunningUntilItClosesToo) {
  run_.AddProgramFile("web/index.html", kPopupOpener);
  run_.AddProgramFile("web/popup.html", kPopup);
  StartOpenWeb({"--localurl=/web/index.html"});
  std::vector<unsigned long> windows = x_.WaitForWindows(run_.pid(), 2, 30s);
  ASSERT_EQ(windows.size(), 2u) << run_.Processes() << run_.StandardError();
  // Each window's caption is its page's title.
  ASSERT_TRUE(brelt_test::WaitUntil([&] { return x_.Title(windows[0]) == "popup" || x_.Title(windows[1]) == "popup"; },
                                    20s, 50ms));
  const bool first_is_main = x_.Title(windows[1]) == "popup";
  const unsigned long main_window = first_is_main ? windows[0] : windows[1];
  const unsigned long popup = first_is_main ? windows[1] : windows[0];
  EXPECT_TRUE(PageShownIn(x_.Geometry(popup), kBlue));

  x_.SendCloseRequest(main_window);
  EXPECT_EQ(x_.WaitForWindows(run_.pid(), 1, 20s), std::vector<unsigned long>{popup});
  EXPECT_FALSE(run_.WaitForExit(2s)) << "brelt ended while its popup was open";

  CloseAndExpectExit(popup);
}

TEST_F(OpenWebTest, WithoutStartAddressTheBoxIsShownAndTheWindowOpens) {
  StartOpenWeb({});
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  // The box follows the window's appearance.
  brelt_test::WaitUntil([&] { return !run_.MessageBoxes().empty(); }, 30s, 100ms);
  const std::vector<platform::MessageBoxRecord> boxes = run_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Main Win System Error : ");
  EXPECT_EQ(boxes[0].text, "url is null!");
  CloseAndExpectExit(window);
}

// However the program is started, its folder is that of its own file: the
// local page, the files beside it and the native object are there, and nothing
// lands in the folder it was started from. A shell finds a bare name on the
// search path (never in the current folder), and a folder may be removed while
// a terminal still stands in it.
TEST_F(OpenWebTest, TheProgramFolderIsFoundHoweverTheProgramIsStarted) {
  run_.AddProgramFile("web/index.html",
                      "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:rgb(128,128,128)}"
                      "</style></head><body><script>"
                      "var request = new XMLHttpRequest();"
                      "request.onload = function () {"
                      "  if (request.responseText === 'readable' && typeof brelt === 'object')"
                      "    document.body.style.background = 'rgb(16,192,32)';"
                      "};"
                      "request.open('GET', 'data/beside.txt');"
                      "request.send();"
                      "</script></body></html>");
  run_.AddProgramFile("web/data/beside.txt", "readable");
  const std::string kThroughPath = "PATH=\"${0%/*}:$PATH\"; exec brelt \"$@\"";
  const std::string kFromAFolderThatIsGone = "mkdir gone && cd gone && rmdir \"$PWD\" && ";
  const std::string launchers[] = {kThroughPath, kFromAFolderThatIsGone + "exec \"$0\" \"$@\"",
                                   kFromAFolderThatIsGone + kThroughPath};
  for (const std::string& launcher : launchers) {
    SCOPED_TRACE(launcher);
    run_.SetLauncher(launcher);
    StartOpenWeb({"--localurl=/web/index.html"});
    const unsigned long window = MainWindow();
    ASSERT_NE(window, 0u) << run_.StandardError();
    EXPECT_TRUE(PageShownIn(x_.Geometry(window), kGreen));
    CloseAndExpectExit(window);
    EXPECT_FALSE(std::filesystem::exists(run_.temp() / "cache"));
    EXPECT_TRUE(std::filesystem::is_directory(run_.ProgramFolder() + "/cache"));
  }
}

}  // namespace

// Without a usable display openweb cannot show its window: it says so and
// fails instead of ending quietly with success. The other words still run.
TEST(OpenWebWithoutDisplay, SaysSoAndFails) {
  BreltRun run;
  run.SetDisplay(":157");
  EXPECT_EQ(run.Run({"openweb", "--url=http://127.0.0.1:1/"}, 30s), 1);
  EXPECT_NE(run.StandardError().find("openweb: no display could be opened"), std::string::npos)
      << run.StandardError();
  EXPECT_EQ(run.Run({"--version"}, 30s), 0);
}

