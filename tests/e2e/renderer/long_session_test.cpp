// The real brelt kept open while its trusted page works: the functions of
// `brelt` and the message API called hundreds of times, successfully and
// failing, the page loaded again and again, popups opened and closed, file
// dialogs cancelled. After a warm-up, more of the same leaves brelt and its
// web process with no more open descriptors, threads, zombie children,
// temporary files, files in the application-data, work and upload folders,
// nor memory held for requests that will never be answered.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/stand_in_browser.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/held_answers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;

// The descriptors of `pid`, except those on files of /proc and /sys: WebKit's
// memory-pressure monitor opens /proc/meminfo, /proc/zoneinfo and the
// cgroup's memory files some seconds after the start and keeps them, so a
// session that a loaded machine makes long gains them after its warm-up.
size_t OpenDescriptors(pid_t pid) {
  const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  size_t count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code gone;  // a descriptor closed while the folder is read
    const std::string target = fs::read_symlink(it->path(), gone).string();
    count += target.rfind("/proc/", 0) != 0 && target.rfind("/sys/", 0) != 0;
  }
  return count;
}

size_t FilesBelow(const fs::path& folder) {
  std::error_code error;
  size_t count = 0;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

// The children of `parent`; with `zombies`, only those that have ended and
// wait to be reaped.
size_t Children(pid_t parent, bool zombies) {
  size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t its_parent = 0;
    rest >> state >> its_parent;
    count += its_parent == parent && (!zombies || state == "Z");
  }
  return count;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The threads of `pid` that bear the process's own name: those that the
// program starts without naming them, as the tasks of the page's functions.
// The engine names its own pools' threads, which come and go as it likes.
size_t UnnamedThreads(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  const std::string name = FirstLine(proc / "comm");
  size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator it(proc / "task", error), end; !error && it != end; it.increment(error))
    count += FirstLine(it->path() / "comm") == name;
  return count;
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

struct Figures {
  size_t descriptors = 0, threads = 0, zombies = 0, temporary = 0, app_data = 0, upload_work = 0, work = 0;
  long resident_kb = 0;  // reported, not compared
  // Every count (not the resident memory, which is noisy) at most that of `before`.
  bool NoMoreThan(const Figures& before) const {
    return descriptors <= before.descriptors && threads <= before.threads && zombies <= before.zombies &&
           temporary <= before.temporary && app_data <= before.app_data && upload_work <= before.upload_work &&
           work <= before.work;
  }
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
  return out << "fds " << f.descriptors << ", unnamed threads " << f.threads << ", zombies " << f.zombies
             << ", temporary " << f.temporary << ", appdata " << f.app_data << ", upload work folders " << f.upload_work
             << ", work folder " << f.work << ", rss " << f.resident_kb << " kB";
}

// One iteration of the page: every function once or more, with good and bad
// arguments, against routes that answer and that refuse; `counted()` makes
// the callback of a call whose answer must come.
const char kIterationScript[] = R"JS(
var expected = 0, answered = 0;
function counted() { ++expected; return function () { ++answered; }; }
function throws(f) { try { f(); } catch (e) { return; } }
function iteration(i) {
  brelt.saveToFile('text ' + i, counted());
  brelt.readFromFile(counted());
  brelt.readFromFile('no such file', counted());
  brelt.getRenderJson(counted());
  brelt.isInCache('room', 'item' + i);
  brelt.updateCache('room', counted());
  brelt.delInvalidCache('room', ['item' + i]);
  brelt.KVCurl(['-s', server + '/ok'], counted());
  brelt.KVCurl(['-s', '--fail', server + '/refused'], counted());
  brelt.download('/content/room', {type: 'room', data: [{uuid: 'missing' + i}]}, counted());
  brelt.RTUpdateCheck(counted());
  brelt.chooseFile(function () { report('chosen'); });  // cancelled: never called
  brelt.updateRt(counted());  // without an update list: answered, nothing started
  throws(function () { brelt.download(); });
  throws(function () { brelt.KVCurl(1, 2, 3); });
  throws(function () { brelt.saveToFile(); });
  app.sendMessage('page.note', [i, 'text', [1, 2, {a: 1}]]);
  app.setMessageCallback('m' + (i % 7), function () { throw new Error('thrown'); });
  app.removeMessageCallback('m' + ((i + 3) % 7));
  if (i % 10 === 0) {
    brelt.upload('/up', 'scene', counted());
    brelt.upload('/refused', 'scene', counted());
    brelt.multiFileUpload('/up', description, '{"room": {"id": "9"}}', counted());
    brelt.openLinkOtherBrowser(server + '/link');
  }
}
function batches(count, size, done) {
  var left = count;
  (function next() {
    if (!left--) return done();
    for (var i = 0; i < size; ++i) iteration(left * size + i);
    (function wait() { if (answered === expected) setTimeout(next, 0); else setTimeout(wait, 5); })();
  })();
}
function waitForTest(step, f) {
  var s = document.createElement('script'); s.src = server + '/go/' + step; s.onload = s.onerror = f;
  document.body.appendChild(s);
}
)JS";

class LongSession : public ::testing::Test {
 protected:
  LongSession() {
    run_.SetDisplay(screen_.name());
    fs::copy_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", fs::path(run_.ProgramFolder()) / "7za");
    fs::create_symlink(fs::canonical(fs::path(BRELT_PROGRAM_DIR) / "curl"), fs::path(run_.ProgramFolder()) / "curl");
    brelt_test::WriteFile(scene_ / "scene" / "model.txt", "model");
    brelt_test::WriteFile(scene_ / "render.json", "{\"a\": {\"name\": \"n\"}}");
    fs::create_directories(temporary_);
    fs::create_directories(app_data_);
    run_.SetEnvironment("TMPDIR", temporary_.string());
    run_.SetEnvironment("BRELT_FILE_DIALOG_ANSWERS", "cancel");
    server_.Route("GET", "/ok", [](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
    server_.Route("POST", "/up", [](const HttpRequest&) { return HttpResponse::Text(200, "received"); });
    server_.Fallback([](const HttpRequest&) { return HttpResponse::Text(404, "refused"); });
  }

  Figures Measure(pid_t pid) const {
    const std::string proc = "/proc/" + std::to_string(pid);
    return {OpenDescriptors(pid), UnnamedThreads(pid), Children(pid, true), FilesBelow(temporary_),
            FilesBelow(app_data_), FilesBelow(fs::path(run_.ProgramFolder()) / "temp_cache"), FilesBelow(scene_),
            ResidentKb(pid)};
  }

  // Expects both processes back at their warm figures or below; threads of
  // the last tasks end a moment after their answers, so it waits for that.
  void ExpectNoMoreThan(const Figures& browser_warm, pid_t web, const Figures& web_warm) const {
    Figures browser_end, web_end;
    brelt_test::WaitUntil([&] {
      browser_end = Measure(run_.pid());
      web_end = Measure(web);
      return browser_end.NoMoreThan(browser_warm) && web_end.NoMoreThan(web_warm);
    }, 30s, 100ms);
    std::cout << "brelt: warm " << browser_warm << "; end " << browser_end << "\n"
              << "web process: warm " << web_warm << "; end " << web_end << std::endl;
    EXPECT_TRUE(browser_end.NoMoreThan(browser_warm)) << browser_end;
    EXPECT_TRUE(web_end.NoMoreThan(web_warm)) << web_end;
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::StandInBrowser browser_;
  brelt_test::HttpTestServer server_;
  brelt_test::HeldAnswers held_;
  brelt_test::BreltRun run_;
  brelt_test::PageReports reports_{server_, run_};
  fs::path scene_ = run_.temp().path() / "work";
  fs::path temporary_ = run_.temp().path() / "tmp";
  fs::path app_data_ = run_.temp().path() / "appdata";
};

TEST_F(LongSession, ManyCallsLeaveNothingBehindInEitherProcess) {
  for (const std::string step : {"1", "2"})
    server_.Route("GET", "/go/" + step, held_.Held("go" + step, HttpResponse::Text(200, "")));
  const fs::path listed = run_.temp().path() / "listed.txt";
  brelt_test::WriteFile(listed, "listed");
  run_.AddProgramFile("web/index.html",
                      brelt_test::Page("var description = '{\"description\": {\"description\": [{\"path\": \"" +
                                       listed.string() + "\"}]}}';" + kIterationScript +
                                       "batches(2, 10, function () { report('warm', expected);"
                                       "  waitForTest(1, function () { batches(5, 10, function () {"
                                       "    report('done', expected); waitForTest(2, function () {}); }); }); });"));
  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
              "--dir=" + scene_.string(), "--appdata=" + app_data_.string()});
  ASSERT_FALSE(reports_.Get("warm", 120s).empty());
  const std::vector<pid_t> web = run_.WebProcesses();
  ASSERT_EQ(web.size(), 1u) << run_.Processes();
  const Figures browser_warm = Measure(run_.pid()), web_warm = Measure(web[0]);
  held_.LetGo("go1");
  ASSERT_FALSE(reports_.Get("done", 300s).empty());
  ExpectNoMoreThan(browser_warm, web[0], web_warm);
  EXPECT_EQ(reports_.Count("chosen"), 0u);
  held_.LetGo("go2");
}

// Loads of the trusted page, by reload and by a replaced address in turn, and
// popups opened and closed, every tenth leaving a call whose answer the server
// holds: once the answers have come (to pages that are gone), nothing of the
// loads is left in either process.
TEST_F(LongSession, LoadsAndPopupsLeaveNothingBehind) {
  for (const std::string step : {"1", "2"}) {
    server_.Route("GET", "/go/" + step, held_.Held("go" + step, HttpResponse::Text(200, "")));
    server_.Route("GET", "/hold/" + step, held_.Held("hold" + step, HttpResponse::Text(200, "late")));
  }
  // `n` counts the loads of the main page, `p` the popups; the answers of
  // the first 10 loads are let go before the warm figures are taken, the
  // others at the end, when every page that asked has gone.
  const std::string common = std::string(kIterationScript) +
                             "var query = new URLSearchParams(location.search);"
                             "var n = +(sessionStorage.getItem('n') || 0), p = +(query.get('p') || 0);"
                             "var number = p || n, phase = n < 10 ? 1 : 2;"
                             "app.setMessageCallback('m', function () {});"
                             "if (number % 10 === 0 && (p || n < 50))"
                             "  brelt.KVCurl(['-s', server + '/hold/' + phase],"
                             "              function () { report('late', number); });"
                             "brelt.saveToFile('text ' + number, function () {});";
  run_.AddProgramFile("web/popup.html", brelt_test::Page(common + "brelt.readFromFile(function () { close(); });"));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(
          common + "sessionStorage.setItem('n', n + 1);"
                   "function openPopups(count, done) {"
                   "  if (!count) return done();"
                   "  var w = open('popup.html?s=' + encodeURIComponent(server) + '&p=' + count, 'popup',"
                   "               'width=200,height=200');"
                   "  (function wait() { if (w.closed) openPopups(count - 1, done); else setTimeout(wait, 5); })();"
                   "}"
                   "function next() { if (n % 2) location.reload(); else location.replace(location.href); }"
                   "if (n === 10) openPopups(5, function () { report('warm', n); waitForTest(1, next); });"
                   "else if (n === 50) openPopups(15, function () { report('done', n); });"
                   "else setTimeout(next, 0);"));
  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
              "--dir=" + scene_.string(), "--appdata=" + app_data_.string()});
  ASSERT_FALSE(reports_.Get("warm", 120s).empty());
  const std::vector<pid_t> web = run_.WebProcesses();
  ASSERT_EQ(web.size(), 1u) << run_.Processes();
  held_.LetGo("hold1");
  Figures browser_warm, web_warm;
  brelt_test::WaitUntil([&] {
    browser_warm = Measure(run_.pid());
    web_warm = Measure(web[0]);
    return Children(web[0], false) == 0;
  }, 30s, 100ms);
  held_.LetGo("go1");
  ASSERT_FALSE(reports_.Get("done", 300s).empty());
  held_.LetGo("hold2");
  ExpectNoMoreThan(browser_warm, web[0], web_warm);
  EXPECT_EQ(reports_.Count("late"), 0u);
}

// A user who opens the file dialog and cancels it again and again, all day:
// each cancelled request is forgotten, with its callback and what that holds
// (here 1 MB each), instead of being kept until the page goes. What the page
// no longer reaches goes at the collector's next run, which a busy machine
// may put off well past the last choice: so the page makes garbage until the
// collector has run, and then counts the buffers of its cancelled requests
// that are still alive, through weak references.
TEST_F(LongSession, CancelledFileChoicesAreNotKept) {
  server_.Route("GET", "/go/1", held_.Held("go1", HttpResponse::Text(200, "")));
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(std::string(kIterationScript) +
                       "var left = 320, held = [];"
                       "function next() {"
                       "  if (left-- === 300) return report('warm', left), waitForTest(1, next);"
                       "  if (left < 0) return collect(0);"
                       "  var bytes = new Uint8Array(1 << 20).fill(7);"
                       "  held.push(new WeakRef(bytes));"
                       "  brelt.chooseFile(function () { report('called', bytes.length); });"
                       // The update's answer comes without a list to update from: one round trip.
                       "  brelt.updateRt(function () { setTimeout(next, 0); });"
                       "}"
                       // A weak reference is cleared by a collection once nothing else holds its
                       // buffer; 16 MB of garbage a step makes the collector run.
                       "function alive() {"
                       "  var a = []; held.forEach(function (r, i) { if (r.deref()) a.push(i); }); return a;"
                       "}"
                       "function collect(step) {"
                       "  new Uint8Array(16 << 20).fill(1);"
                       "  var count = alive();"
                       "  if (count.length === 0 || step === 200) return report('alive', [count.length, count, step]);"
                       "  setTimeout(function () { collect(step + 1); }, 0);"
                       "}"
                       "next();"));
  run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
              "--appdata=" + app_data_.string()});
  ASSERT_FALSE(reports_.Get("warm", 60s).empty());
  const std::vector<pid_t> web = run_.WebProcesses();
  ASSERT_EQ(web.size(), 1u) << run_.Processes();
  const long warm_kb = ResidentKb(web[0]);
  held_.LetGo("go1");
  const std::string alive = reports_.Get("alive", 300s);
  std::cout << "web process: " << warm_kb << " kB after 20 cancelled choices, " << ResidentKb(web[0])
            << " kB after 320 and the collection" << std::endl;
  // Kept, all 320 buffers would be alive. A few stay alive in any page (the
  // same page with a plain function call in place of chooseFile keeps about
  // ten): the collector scans stacks conservatively, and a stale word there
  // keeps a buffer that nothing reaches.
  ASSERT_FALSE(alive.empty());
  EXPECT_LT(std::stoi(alive.substr(1)), 32) << "[count, indexes, collection steps] " << alive;
  EXPECT_EQ(reports_.Count("called"), 0u);
}

}  // namespace
