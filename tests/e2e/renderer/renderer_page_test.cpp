// The page's side of the real brelt under Xvfb: which frames get `brelt` and
// `app`, the exception texts, the open-file dialog answered through the
// dialog seam (chosen, cancelled, two at once), a request that the browser
// answers, messages of the page reaching the browser, a navigation, and a
// callback that removes its own frame. The pages report to a loopback test server.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/held_answers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;

// The pages report (page_reports.h) what their frame was given.
const std::string kHas = "function has() { return {brelt: typeof brelt, app: typeof app}; }";

class RendererPage : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.SetDisplay(screen_.name());
    setenv("BRELT_FILE_DIALOG_LOG", (run_.temp().path() / "dialogs.log").c_str(), 1);
    unsetenv("BRELT_FILE_DIALOG_ANSWERS");
  }
  void TearDown() override {
    unsetenv("BRELT_FILE_DIALOG_LOG");
    unsetenv("BRELT_FILE_DIALOG_ANSWERS");
  }

  void OpenLocal(const std::string& page, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"openweb", "--localurl=/web/" + page + "?s=" + server_.Url(""),
                                       "--tarvserver=" + server_.Url(""),
                                       "--remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort())};
    arguments.insert(arguments.end(), more.begin(), more.end());
    run_.Start(arguments);
  }

  // The JSON of the first report named `what`; empty after the time-out.
  std::string Report(const std::string& what, std::chrono::milliseconds timeout = 30s) {
    return brelt_test::PageReports(server_, run_).Get(what, timeout);
  }

  size_t CountReports(const std::string& what) { return brelt_test::PageReports(server_, run_).Count(what); }

  std::string DialogLog() {
    std::ifstream in((run_.temp().path() / "dialogs.log").string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A display of the test's own: full-screen windows and the keyboard focus
  // of tests running side by side never meet. Made first, ended last.
  brelt_test::VirtualScreen screen_;
  HttpTestServer server_;       // the brelt server (switch tarvserver)
  HttpTestServer third_party_;  // any other site
  BreltRun run_;
};

TEST_F(RendererPage, TrustedFramesGetTheObjectsAndAThirdPartyFrameDoesNot) {
  third_party_.Route("GET", "/third.html", [](const brelt_test::HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(kHas + "report('third', has());"));
  });
  server_.Route("GET", "/served.html", [](const brelt_test::HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(kHas + "report('served', has());"));
  });
  run_.AddProgramFile("web/frame.html", brelt_test::Page(kHas +
                                            "report('same', {has: has(), own: brelt !== parent.brelt,"
                                            " keys: Object.keys(brelt).length});"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "var r = {has: has(), keys: Object.keys(brelt), api: Object.keys(app)};"
          "try { brelt.chooseFile(); } catch (e) { r.noArgument = e.message; }"
          "try { brelt.updateRt(5); } catch (e) { r.number = e.message; }"
          "try { brelt.download('a', {}); } catch (e) { r.download = e.message; }"
          "try { app.sendMessage(''); } catch (e) { r.emptyName = e.message; }"
          "report('main', r);"
          "function frame(src) { var f = document.createElement('iframe'); f.src = src;"
          "  document.body.appendChild(f); }"
          "frame('frame.html?s=' + server);"
          "frame('" + third_party_.Url("/third.html") + "?s=' + server);"
          "frame(server + '/served.html?s=' + server);"));
  OpenLocal("index.html");

  EXPECT_EQ(
      "{\"has\":{\"brelt\":\"object\",\"app\":\"object\"},\"keys\":[\"download\",\"getRenderJson\",\"upload\","
      "\"KVCurl\",\"updateCache\",\"RTUpdateCheck\",\"updateRt\",\"openLinkOtherBrowser\",\"delInvalidCache\","
      "\"saveToFile\",\"readFromFile\",\"isInCache\",\"multiFileUpload\",\"chooseFile\"],"
      "\"api\":[\"sendMessage\",\"setMessageCallback\",\"removeMessageCallback\"],"
      "\"noArgument\":\"arguments type error!\",\"number\":\"arguments type error!\","
      "\"download\":\"arguments count < 3!\","
      "\"emptyName\":\"Invalid method arguments\"}",
      Report("main"));
  EXPECT_EQ("{\"has\":{\"brelt\":\"object\",\"app\":\"object\"},\"own\":true,\"keys\":14}", Report("same"));
  EXPECT_EQ("{\"brelt\":\"undefined\",\"app\":\"undefined\"}", Report("third"));
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("served"));
  // Nothing of the page opened a dialog.
  EXPECT_EQ("", DialogLog());
}

TEST_F(RendererPage, ChooseFileAnswersEachRequestOnceAndACancelNever) {
  const std::string a = (run_.temp().path() / "a file.txt").string();
  const std::string b = (run_.temp().path() / "b.txt").string();
  setenv("BRELT_FILE_DIALOG_ANSWERS", (a + "\n" + b + "\ncancel").c_str(), 1);
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "var answers = [];"
          "function answer(name) { return function (path) {"
          "  answers.push([name, path, this === window]); report('answer-' + name, path); }; }"
          "var returned = brelt.chooseFile(answer('first'));"
          "brelt.chooseFile(answer('second'), 'extra argument');"
          "brelt.chooseFile(answer('cancelled'));"
          "brelt.updateRt(function (r) { report('update', r); });"
          "report('returned', typeof returned);"));
  OpenLocal("index.html");

  EXPECT_EQ("\"undefined\"", Report("returned"));
  EXPECT_EQ("\"" + a + "\"", Report("answer-first"));
  EXPECT_EQ("\"" + b + "\"", Report("answer-second"));
  EXPECT_EQ("{\"suc\":true,\"info\":\"update.list not exist, don't need update!\"}", Report("update"));
  // Three dialogs, the last cancelled: its callback never runs.
  brelt_test::WaitUntil([&] { return DialogLog().find("cancel") != std::string::npos; }, 30s, 100ms);
  EXPECT_EQ("open\t" + a + "\nopen\t" + b + "\nopen\tcancel\n", DialogLog());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(0u, CountReports("answer-cancelled"));
  EXPECT_EQ(1u, CountReports("answer-first"));
}

// The real GTK dialog, driven as a user would with the keyboard: a pasted path
// opens the location entry, Return chooses it, Escape cancels. Keys go to the
// focused window, so the dialog is focused again before each attempt.
TEST_F(RendererPage, TheRealDialogChoosesAFileOrIsCancelled) {
  const std::string chosen = (run_.temp().path() / "picked.txt").string();
  std::ofstream(chosen) << "picked";
  // GTK keeps its list of recently chosen files there: the dialog starts on an
  // empty list, and the run neither reads the user's list nor adds to it.
  run_.SetEnvironment("XDG_DATA_HOME", (run_.temp().path() / "data").string());
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "brelt.chooseFile(function (path) { report('chosen', path);"
          "  brelt.chooseFile(function (path) { report('after-cancel', path); }); });"));
  OpenLocal("index.html");

  // The dialog's window, other than `gone` (a dialog that answered can still be
  // found for a moment after its answer). A search can break off when another
  // window of the display goes while it looks (other tests run beside this
  // one), so it is repeated until it finds the dialog.
  auto dialog = [&](const std::string& gone) {
    const std::string found = (run_.temp().path() / "dialog.txt").string();
    const std::string search = "DISPLAY=" + screen_.name() + " xdotool search --onlyvisible --pid " +
                               std::to_string(run_.pid()) + " --name 'Open File' > " + found + " 2>/dev/null";
    std::string window;
    brelt_test::WaitUntil(
        [&] {
          if (std::system(search.c_str()) != 0) return false;
          std::ifstream windows(found);
          for (std::string line; std::getline(windows, line);)
            if (!line.empty() && line != gone) window = line;
          return !window.empty();
        },
        60s, 200ms);
    return window;
  };
  // Nothing gives the dialog the keyboard's focus on a screen without a
  // window manager, so the keys go after the focus.
  auto keys = [&](const std::string& window, const std::string& actions) {
    std::system(("export DISPLAY=" + screen_.name() + "; xdotool windowfocus --sync " + window +
                 " 2>/dev/null && sleep 0.3 && " + actions)
                    .c_str());
  };

  // The path goes in by pasting, in one piece: for a moment after the dialog
  // appears it loses the keys it gets (its focus is not yet inside), and a
  // path typed key by key across that moment arrived in part (the dialog
  // accepted "/xt"). Ctrl+V opens the location field with the whole text, or is
  // lost; Return before that meets the empty list of recent files (the run
  // has a data folder of its own) and chooses nothing. So the paste is tried
  // until the page reports; Ctrl+A first, because once the field is open and
  // has the focus, a paste goes into it at the cursor and would double the path.
  ASSERT_EQ(0, std::system(("printf %s '" + chosen + "' | DISPLAY=" + screen_.name() +
                            " xclip -selection clipboard").c_str()));
  const std::string first = dialog("");
  ASSERT_FALSE(first.empty()) << run_.StandardError();
  brelt_test::WaitUntil(
      [&] {
        keys(first, "xdotool key ctrl+a ctrl+v && sleep 1 && xdotool key Return");
        server_.WaitForRequests(server_.Requests().size() + 1, 2s);
        return CountReports("chosen") > 0;
      },
      60s, 0ms);
  EXPECT_EQ("\"" + chosen + "\"", Report("chosen"));

  const std::string second = dialog(first);  // the second request's dialog
  ASSERT_FALSE(second.empty());
  brelt_test::WaitUntil(
      [&] {
        keys(second, "xdotool key Escape");
        return brelt_test::WaitUntil([&] { return DialogLog().find("cancel") != std::string::npos; }, 1s, 100ms);
      },
      60s, 0ms);
  EXPECT_EQ("open\t" + chosen + "\nopen\tcancel\n", DialogLog());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(0u, CountReports("after-cancel"));
}

TEST_F(RendererPage, ARemovedFrameTakesItsMessageCallbacksWithIt) {
  run_.AddProgramFile("web/frame.html", brelt_test::Page(kHas +
                                            "app.setMessageCallback('kept', function () {});"
                                            "app.setMessageCallback('dropped', function () {});"
                                            "parent.frameReady();"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "var frame = document.createElement('iframe');"
          "function frameReady() { setTimeout(function () {"
          "  var kept = app.removeMessageCallback('kept');"
          "  frame.remove();"
          "  setTimeout(function () {"
          "    report('removed', {kept: kept, dropped: app.removeMessageCallback('dropped')}); }, 300); }, 0); }"
          "frame.src = 'frame.html?s=' + server; document.body.appendChild(frame);"));
  OpenLocal("index.html");
  EXPECT_EQ("{\"kept\":true,\"dropped\":false}", Report("removed"));
}

// A frame whose callback removes the frame itself: the page and its web
// process live on, and brelt answers the page afterwards.
TEST_F(RendererPage, ACallbackThatRemovesItsOwnFrameLeavesThePageWorking) {
  run_.AddProgramFile("web/frame.html",
                      brelt_test::Page("brelt.saveToFile('{}', function () { parent.removeFrame(); });"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(
          "var frame = document.createElement('iframe');"
          "function removeFrame() { frame.remove(); setTimeout(function () {"
          "  brelt.saveToFile('{}', function (r) { report('after', r); }); }, 0); }"
          "frame.src = 'frame.html?s=' + server; document.body.appendChild(frame);"));
  OpenLocal("index.html");
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}", Report("after"));
}

// A frame that removes itself from page code that brelt runs at other moments:
// a getter read for a function's arguments, an element of a message's list, a
// dialog's answer. The web process lives on through each, and brelt answers
// the page afterwards.
TEST_F(RendererPage, AFrameRemovedWhileBreltRunsItsCodeLeavesThePageWorking) {
  const std::string chosen = (run_.temp().path() / "picked.txt").string();
  std::ofstream(chosen) << "picked";
  setenv("BRELT_FILE_DIALOG_ANSWERS", chosen.c_str(), 1);
  const std::vector<std::string> removals = {
      "brelt.download('/x', {get type() { parent.removeFrame(); return 'file'; }, data: [{uuid: 'a'}]},"
      "  function () {});",
      "brelt.download('/x', {type: 'file', data: [{get uuid() { parent.removeFrame(); return 'a'; }}]},"
      "  function () {});",
      "brelt.KVCurl(gone(), function () {});",
      "app.sendMessage('anything', gone());",
      "brelt.chooseFile(function () { parent.removeFrame(); });",
      "brelt.saveToFile('{}', function () { parent.removeFrame(); gone()[0]; });",
  };
  std::string cases = "var cases = [";
  for (const std::string& removal : removals) cases += "function () {" + removal + "},";
  cases += "];";
  run_.AddProgramFile("web/frame.html",
                      brelt_test::Page("function gone() { var list = [];"
                                       "  Object.defineProperty(list, 0, {get: function () {"
                                       "    parent.removeFrame(); return 'x'; }});"
                                       "  return list; }" +
                                       cases + "cases[Number(location.hash.slice(1))]();"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page("var frame, next = 0;"
                       "function removeFrame() { if (!frame) return; frame.remove(); frame = null;"
                       "  setTimeout(openNext, 0); }"
                       "function openNext() {"
                       "  if (next === " + std::to_string(removals.size()) + ") {"
                       "    brelt.saveToFile('{}', function (r) { report('after', r); }); return; }"
                       "  frame = document.createElement('iframe');"
                       "  frame.src = 'frame.html?s=' + server + '#' + next++; document.body.appendChild(frame); }"
                       "openNext();"));
  OpenLocal("index.html", {"--dir=" + (run_.temp().path() / "downloads").string()});
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}", Report("after")) << run_.StandardError();
}

TEST_F(RendererPage, PageMessagesReachTheBrowserAndANavigationBindsAgain) {
  setenv("BRELT_FILE_DIALOG_ANSWERS", "cancel", 1);
  run_.AddProgramFile("web/second.html", brelt_test::Page(kHas +
                                             "report('second', has());"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          // The browser handles a page message named like its own request.
          "app.sendMessage('choosefile', ['page-made-id', 1, 2.5, true, [null]]);"
          "app.sendMessage('anything', [1, 'two']);"
          // Only the engine raises boxes; a page message of that name is just a message.
          "app.sendMessage('brelt.message-box', ['caption', 'text', 0]);"
          "brelt.chooseFile(function () {});"  // pending while the page goes
          "report('first', has());"
          "afterReports(function () {"
          "  setTimeout(function () { location.href = 'second.html?s=' + server; }, 300); });"));
  OpenLocal("index.html");

  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("first"));
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("second"));
  EXPECT_EQ("open\tcancel\nopen\tcancel\n", DialogLog());
  EXPECT_TRUE(run_.MessageBoxes().empty());
  EXPECT_TRUE(run_.Running());
}

TEST_F(RendererPage, BackShowsThePageWithItsObjectsWorking) {
  run_.AddProgramFile("web/second.html", brelt_test::Page(kHas +
                                             "report('second', has());"
                                             "afterReports(function () {"
                                             "  setTimeout(function () { history.back(); }, 300); });"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "function use(how) {"
          "  try { brelt.updateRt(function (r) { report('back', {how: how, update: r}); }); }"
          "  catch (e) { report('back', {how: how, error: e.message}); } }"
          "addEventListener('pageshow', function (event) {"
          "  if (event.persisted) use('restored');"
          "  else if (performance.getEntriesByType('navigation')[0].type === 'back_forward') use('loaded');"
          "  else setTimeout(function () { location.href = 'second.html?s=' + server; }, 300); });"));
  OpenLocal("index.html");
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("second"));
  const std::string back = Report("back");
  EXPECT_NE(std::string::npos,
            back.find("\"update\":{\"suc\":true,\"info\":\"update.list not exist, don't need update!\"}"))
      << back;
}

TEST_F(RendererPage, OnlyTheExactNameOfARequestOpensTheDialog) {
  setenv("BRELT_FILE_DIALOG_ANSWERS", "cancel", 1);
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "app.sendMessage('choosefile\\u0000tail', ['nul']);"
          "app.sendMessage('choosefile\\uD800', ['lead surrogate']);"
          "app.sendMessage('choosefil\\uDC00', ['trail surrogate']);"
          "app.sendMessage('choosefile', ['exact']);"
          "report('sent', true);"));
  OpenLocal("index.html");
  EXPECT_EQ("true", Report("sent"));
  brelt_test::WaitUntil([&] { return !DialogLog().empty(); }, 30s, 100ms);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ("open\tcancel\n", DialogLog());
}

TEST_F(RendererPage, HugeCyclicAndDeepArraysThrowAndTheWindowStaysResponsive) {
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas +
          "var r = {};"
          "function attempt(name, make) { try { app.sendMessage(name, make()); r[name] = 'sent'; }"
          "  catch (e) { r[name] = e.message.indexOf('Invalid method arguments') === 0; } }"
          "attempt('cyclic', function () { var a = [1]; a.push(a); return a; });"
          "attempt('deep', function () { var d = []; for (var i = 0; i < 100000; i++) d = [d]; return d; });"
          "attempt('sparse', function () { var s = []; s.length = 1e7; return s; });"
          "attempt('big', function () { var b = []; for (var i = 0; i < 400000; i++) b.push(i); return b; });"
          "var started = Date.now();"
          // The browser answers a request only once it has read the big message.
          "brelt.updateRt(function (u) { r.answer = typeof u.suc === 'boolean'; report('after', r); });"));
  OpenLocal("index.html");
  EXPECT_EQ("{\"cyclic\":true,\"deep\":true,\"sparse\":true,\"big\":\"sent\",\"answer\":true}",
            Report("after", 60s));
  EXPECT_TRUE(run_.Running());
}

TEST_F(RendererPage, ASwitchValueThatIsNotUtf8ReachesTheRendererWhole) {
  // The server's origin is trusted; the renderer knows it only from the
  // switch, whose path holds bytes that are not UTF-8.
  third_party_.Route("GET", "/served.html", [](const brelt_test::HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(kHas + "report('served', has());"));
  });
  run_.AddProgramFile("web/index.html", brelt_test::Page(kHas +
                                            "var f = document.createElement('iframe');"
                                            "f.src = '" + third_party_.Url("/served.html") + "?s=' + server;"
                                            "document.body.appendChild(f);"));
  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""),
              "--tarvserver=" + third_party_.Url("/\xFF\xFE")});
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("served"));
}

TEST_F(RendererPage, TheLocalStartPageIsTrustedWhereverItLies) {
  // "sub" leads out of the program folder; "../top.html" lies above it.
  const std::filesystem::path outside = run_.temp().path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, std::filesystem::path(run_.ProgramFolder()) / "sub");
  const std::string page = brelt_test::Page(kHas +
                           "report(location.pathname.split('/').pop(), has());"
                           "if (location.pathname.endsWith('start.html'))"
                           "  afterReports(function () { setTimeout(function () {"
                           "    location.href = 'linked.html' + location.search; }, 200); });");
  std::ofstream((outside / "start.html").string()) << page;
  std::ofstream((outside / "linked.html").string()) << page;
  std::ofstream((run_.temp().path() / "top.html").string()) << page;
  run_.Start({"openweb", "--localurl=/sub/start.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url("")});
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("start.html"));
  // Another page there keeps the rule of the program folder.
  EXPECT_EQ("{\"brelt\":\"undefined\",\"app\":\"undefined\"}", Report("linked.html"));
}

TEST_F(RendererPage, AStartPageAboveTheProgramFolderIsTrusted) {
  std::ofstream((run_.temp().path() / "top.html").string())
      << brelt_test::Page(kHas + "report('top', has());");
  run_.Start({"openweb", "--localurl=/../top.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url("")});
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("top"));
}

TEST_F(RendererPage, BlankAndSrcdocFramesHaveTheTrustOfTheirOrigin) {
  const std::string frames =
      "function srcdoc(name) { var f = document.createElement('iframe');"
      "  f.srcdoc = '<script>parent.report(\"' + name + '\", {brelt: typeof brelt, app: typeof app});<\\/script>';"
      "  document.body.appendChild(f); }"
      "function blank(name) { var f = document.createElement('iframe'); document.body.appendChild(f);"
      "  report(name, {brelt: typeof f.contentWindow.brelt, app: typeof f.contentWindow.app}); }";
  third_party_.Route("GET", "/third.html", [frames](const brelt_test::HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(kHas + frames +
                "srcdoc('third-srcdoc'); blank('third-blank');"));
  });
  run_.AddProgramFile("web/index.html", brelt_test::Page(kHas + frames +
                                            "srcdoc('srcdoc'); blank('blank');"
                                            "var t = document.createElement('iframe');"
                                            "t.src = '" + third_party_.Url("/third.html") + "?s=' + server;"
                                            "document.body.appendChild(t);"));
  OpenLocal("index.html");
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("srcdoc"));
  EXPECT_EQ("{\"brelt\":\"object\",\"app\":\"object\"}", Report("blank"));
  EXPECT_EQ("{\"brelt\":\"undefined\",\"app\":\"undefined\"}", Report("third-srcdoc"));
  EXPECT_EQ("{\"brelt\":\"undefined\",\"app\":\"undefined\"}", Report("third-blank"));
}

}  // namespace

// A task's answer goes to the page that asked, through history.pushState and
// a hash change, and never to a page that came later: not after a link and
// Back (the same address loaded anew), nor after a frame's own navigation.
TEST_F(RendererPage, AnswersReachTheirOwnPageThroughHistoryAndNoLaterOne) {
  // The answers that must find their page gone are held until it has been
  // left (the new frame has answered), however slow the machine.
  brelt_test::HeldAnswers held;
  const brelt_test::HttpHandler gone_by_then = held.Held("left", [](const brelt_test::HttpRequest& request) {
    return HttpResponse::Text(200, "slow " + request.QueryValue("t"));
  });
  server_.Route("GET", "/slow", [gone_by_then](const brelt_test::HttpRequest& request) {
    const std::string tag = request.QueryValue("t");
    if (tag == "left" || tag == "old-frame") return gone_by_then(request);
    HttpResponse response = HttpResponse::Text(200, "slow " + tag);
    response.delay = 1500ms;
    return response;
  });
  std::filesystem::create_symlink(std::filesystem::canonical(std::filesystem::path(BRELT_PROGRAM_DIR) / "curl"),
                                  std::filesystem::path(run_.ProgramFolder()) / "curl");
  const std::string slow =
      "function slow(tag, then) { brelt.KVCurl(['-s', server + '/slow?t=' + tag], function (r) {"
      "  report('answer-' + tag, {info: r.info, hash: location.hash, pushed: location.search.indexOf('pushed') > 0,"
      "                           members: Object.keys(brelt).length});"
      "  if (then) then(); }); }";
  run_.AddProgramFile("web/second.html", brelt_test::Page("setTimeout(function () { history.back(); }, 300);"));
  run_.AddProgramFile("web/frame.html",
                      brelt_test::Page(kHas + slow +
                                       "if (location.search.indexOf('again') < 0) {"
                                       "  slow('old-frame'); setTimeout(function () {"
                                       "    location.href = 'frame.html' + location.search + '&again'; }, 300);"
                                       "} else { slow('new-frame'); }"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kHas + slow +
          "var loads = Number(sessionStorage.getItem('loads') || 0) + 1; sessionStorage.setItem('loads', loads);"
          "if (loads === 1) {"
          // The report of the answer goes out before the page is left.
          "  slow('same', function () { slow('left'); afterReports(function () {"
          "    setTimeout(function () { location.href = 'second.html?s=' + server; }, 300); }); });"
          "  history.pushState({}, '', location.search + '&pushed');"
          "  location.hash = 'h';"
          "} else {"
          "  report('again', {has: has(), members: Object.keys(brelt).length, loads: loads});"
          "  slow('again');"
          "  var f = document.createElement('iframe'); f.src = 'frame.html?s=' + server;"
          "  document.body.appendChild(f);"
          "}"));
  OpenLocal("index.html");
  EXPECT_EQ("{\"info\":\"slow same\",\"hash\":\"#h\",\"pushed\":true,\"members\":14}", Report("answer-same"));
  EXPECT_EQ("{\"has\":{\"brelt\":\"object\",\"app\":\"object\"},\"members\":14,\"loads\":2}", Report("again"));
  EXPECT_EQ("{\"info\":\"slow again\",\"hash\":\"#h\",\"pushed\":true,\"members\":14}", Report("answer-again"));
  EXPECT_EQ("{\"info\":\"slow new-frame\",\"hash\":\"\",\"pushed\":false,\"members\":14}", Report("answer-new-frame"));
  held.LetGo("left");
  // An answer that went astray would be reported within this time.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(1u, CountReports("answer-same"));
  EXPECT_EQ(0u, CountReports("answer-left"));
  EXPECT_EQ(0u, CountReports("answer-old-frame"));
  EXPECT_EQ(1u, CountReports("answer-again"));
  EXPECT_TRUE(run_.MessageBoxes().empty());
  EXPECT_TRUE(run_.Running());
}
