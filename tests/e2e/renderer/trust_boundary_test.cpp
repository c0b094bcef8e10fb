// Where the trust of a page ends, in the real brelt under Xvfb: frames whose
// address and origin differ (sandboxed, data:, blob:, javascript:, blank
// frames nested in a page that lies about the window above), redirects
// between the trusted origin and another, popups, Back and Forward, a foreign
// top page, addresses written in odd ways, and local pages beside or behind
// the program folder. Each probe page reports which of `brelt` and `app` its
// own context was given.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/installed_locale.h"
#include "tests/support/http_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using brelt_test::BreltRun;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;
using brelt_test::kNativeDenied;
using brelt_test::kNativeGiven;
using brelt_test::kTrustProbe;

std::string Encoded(const std::string& text) { return brelt_test::PercentEncoded(text, "-._"); }

class TrustBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.SetDisplay(screen_.name());
    for (HttpTestServer* server : {&server_, &third_party_}) {
      server->Route("GET", "/probe.html", [](const HttpRequest&) { return HttpResponse::Html(kTrustProbe); });
    }
    run_.AddProgramFile("web/probe.html", kTrustProbe);
  }

  // The query that makes a probe report as `name` to the brelt server.
  std::string Query(const std::string& name) const { return "?s=" + Encoded(server_.Url("")) + "&n=" + name; }

  void OpenLocal(const std::string& page) {
    run_.Start({"openweb", "--localurl=/web/" + page + "?s=" + server_.Url(""), "--tarvserver=" + server_.Url("")});
  }

  // Every named probe's report, each against what it should be.
  void ExpectReports(const std::vector<std::pair<std::string, std::string>>& expected) {
    for (const auto& [name, report] : expected) {
      EXPECT_EQ(report, brelt_test::PageReports(server_, run_).Get(name)) << name;
    }
  }

  brelt_test::VirtualScreen screen_;
  HttpTestServer server_;       // the brelt server (switch tarvserver)
  HttpTestServer third_party_;  // any other site
  BreltRun run_;
};

// frame(src, sandbox) adds an iframe, sandboxed when `sandbox` is given.
const std::string kFrameScript =
    "function frame(src, sandbox) { var f = document.createElement('iframe');"
    "  if (sandbox !== undefined) f.setAttribute('sandbox', sandbox);"
    "  f.src = src; document.body.appendChild(f); }";

TEST_F(TrustBoundary, FramesHaveTheTrustOfTheirOriginNotOfTheirAddress) {
  server_.Route("GET", "/csp.html", [](const HttpRequest&) {
    HttpResponse response = HttpResponse::Html(kTrustProbe);
    response.headers.push_back({"Content-Security-Policy", "sandbox allow-scripts"});
    return response;
  });
  // The document of a javascript: address has the origin of the page that made its frame.
  const std::string javascript_frame =
      "frame('javascript:\"<script>parent.report(\\'' + n + '\\',"
      "  {brelt: typeof brelt, app: typeof app});<\\/script>\"');";
  third_party_.Route("GET", "/javascript.html", [javascript_frame](const HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(kFrameScript + "var n = 'third-javascript';" + javascript_frame));
  });
  const std::string probe = server_.Url("/probe.html");
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(kFrameScript +
          "var q = function (n) { return '?s=' + encodeURIComponent(server) + '&n=' + n; };"
          "frame('" + probe + "' + q('sandboxed'), 'allow-scripts');"
          "frame('" + probe + "' + q('sandboxed-same-origin'), 'allow-scripts allow-same-origin');"
          "frame('probe.html' + q('sandboxed-file'), 'allow-scripts');"
          "frame('" + server_.Url("/csp.html") + "' + q('csp-sandbox'));"
          "frame('data:text/html,' + encodeURIComponent('<script>new Image().src = \"' + server +"
          "  '/report/data?d=\" + encodeURIComponent(JSON.stringify({brelt: typeof brelt, app: typeof app}));"
          "  <\\/script>'));"
          "frame(URL.createObjectURL(new Blob(['<script>parent.report(\"blob\","
          "  {brelt: typeof brelt, app: typeof app});<\\/script>'], {type: 'text/html'})));"
          "var n = 'javascript';" + javascript_frame +
          "frame('" + third_party_.Url("/javascript.html") + "' + q(''));"));
  OpenLocal("index.html");
  ExpectReports({{"sandboxed", kNativeDenied},
                 {"sandboxed-same-origin", kNativeGiven},
                 {"sandboxed-file", kNativeDenied},
                 {"csp-sandbox", kNativeDenied},
                 {"data", kNativeDenied},
                 {"blob", kNativeDenied},
                 {"javascript", kNativeGiven},
                 {"third-javascript", kNativeDenied}});
}

TEST_F(TrustBoundary, RedirectsAndAddressesWrittenOtherwiseEndInTheOriginTheyReach) {
  const std::string probe = "/probe.html";
  const std::string sp = std::to_string(server_.port());
  const std::string tp = std::to_string(third_party_.port());
  const std::vector<std::pair<std::string, std::string>> frames{
      {"redirect-out", server_.Url("/away?brelt_location=" + Encoded(third_party_.Url(probe + Query("redirect-out"))))},
      {"redirect-in", third_party_.Url("/in?brelt_location=" + Encoded(server_.Url(probe + Query("redirect-in"))))},
      {"redirect-out-and-back",
       server_.Url("/a?brelt_location=" +
                   Encoded(third_party_.Url("/b?brelt_location=" +
                                            Encoded(server_.Url(probe + Query("redirect-out-and-back"))))))},
      {"userinfo", "http://127.0.0.1:" + sp + "@127.0.0.1:" + tp + probe + Query("userinfo")},
      {"short-ipv4", "http://127.1:" + sp + probe + Query("short-ipv4")},
      {"decimal-ipv4", "http://2130706433:" + sp + probe + Query("decimal-ipv4")},
      {"upper-case", "HTTP://127.0.0.1:" + sp + probe + Query("upper-case")},
      {"other-port", "http://127.0.0.1:" + tp + probe + Query("other-port")},
      {"host-name", "http://localhost:" + sp + probe + Query("host-name")},
  };
  std::string script = kFrameScript;
  for (const auto& [name, address] : frames) script += "frame('" + address + "');";
  run_.AddProgramFile("web/index.html", brelt_test::Page(script));
  OpenLocal("index.html");
  ExpectReports({{"redirect-out", kNativeDenied},
                 {"redirect-in", kNativeGiven},
                 {"redirect-out-and-back", kNativeGiven},
                 {"userinfo", kNativeDenied},
                 {"short-ipv4", kNativeGiven},
                 {"decimal-ipv4", kNativeGiven},
                 {"upper-case", kNativeGiven},
                 {"other-port", kNativeDenied},
                 {"host-name", kNativeDenied}});
}

TEST_F(TrustBoundary, LocalPagesCountByWhereTheyLieNotHowTheirAddressIsWritten) {
  const std::filesystem::path program = run_.ProgramFolder();
  const std::filesystem::path evil = program.string() + "-evil";
  const std::filesystem::path outside = run_.temp().path() / "outside";
  for (const auto& folder : {evil, outside}) {
    std::filesystem::create_directories(folder);
    std::ofstream((folder / "probe.html").string()) << kTrustProbe;
  }
  std::filesystem::create_symlink(outside / "probe.html", program / "web" / "linked.html");
  const std::string folder_name = program.filename().string();
  const std::vector<std::pair<std::string, std::string>> frames{
      {"beside", "../../" + folder_name + "-evil/probe.html"},
      {"dots-encoded", "%2e%2e/%2e%2e/" + folder_name + "-evil/probe.html"},
      {"slash-encoded", "..%2f..%2f" + folder_name + "-evil%2fprobe.html"},
      {"link-out", "linked.html"},
      {"inside", "probe.html"},
      {"inside-encoded", "%70robe.html"},
  };
  std::string script = kFrameScript;
  for (const auto& [name, address] : frames) script += "frame('" + address + Query(name) + "');";
  run_.AddProgramFile("web/index.html", brelt_test::Page(script));
  OpenLocal("index.html");
  ExpectReports({{"beside", kNativeDenied},
                 {"slash-encoded", kNativeDenied},
                 {"dots-encoded", kNativeDenied},
                 {"link-out", kNativeDenied},
                 {"inside", kNativeGiven},
                 {"inside-encoded", kNativeGiven}});
}

// The engine writes schemes and hosts in lower case; a start address given in
// capitals is compared in lower case too, whatever the user's locale: in a
// Turkish one, "I" and "i" are no case pair of the C library. (Names below
// "localhost" are the loopback address.)
TEST_F(TrustBoundary, AStartAddressInCapitalsIsTrustedUnderATurkishLocale) {
  if (!brelt_test::LocaleInstalled("tr_TR.UTF-8")) GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
  const std::filesystem::path outside = run_.temp().path() / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream((outside / "probe.html").string()) << kTrustProbe;
  run_.SetEnvironment("LC_ALL", "tr_TR.UTF-8");
  const std::vector<std::pair<std::string, std::string>> starts{
      {"host", "http://WIKI.LOCALHOST:" + std::to_string(server_.port()) + "/probe.html" + Query("host")},
      {"file", "FILE://" + (outside / "probe.html").string() + Query("file")},
  };
  for (const auto& [name, address] : starts) {
    run_.Start({"openweb", "--url=" + address});
    ExpectReports({{name, kNativeGiven}});
    run_.Kill();
  }
}

TEST_F(TrustBoundary, PopupsHaveTheTrustOfWhatTheyShow) {
  const std::string probe = "/probe.html";
  run_.AddProgramFile("web/index.html",
                      brelt_test::Page("window.open('" + server_.Url(probe + Query("popup-served")) + "');"
                                       "window.open('" + third_party_.Url(probe + Query("popup-third")) + "');"
                                       "window.open('probe.html" + Query("popup-file") + "');"));
  OpenLocal("index.html");
  ExpectReports({{"popup-served", kNativeGiven}, {"popup-third", kNativeDenied}, {"popup-file", kNativeGiven}});
}

// A foreign page reached by a link, left with Back and shown again with
// Forward, never gains the objects, and the trusted page keeps them.
TEST_F(TrustBoundary, BackAndForwardBetweenTheTrustedPageAndAForeignOne) {
  third_party_.Route("GET", "/hop.html", [](const HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(
        "var k = Number(sessionStorage.getItem('k') || 0) + 1; sessionStorage.setItem('k', k);"
        "report('foreign-' + k, {brelt: typeof brelt, app: typeof app});"
        "if (k === 1) afterReports(function () { setTimeout(function () { history.back(); }, 200); });"));
  });
  run_.AddProgramFile(
      "web/index.html",
      brelt_test::Page(
          "if (performance.getEntriesByType('navigation')[0].type === 'back_forward') {"
          "  report('back', {brelt: typeof brelt, app: typeof app});"
          "  afterReports(function () { setTimeout(function () { history.forward(); }, 200); });"
          "} else {"
          "  setTimeout(function () { location.href = '" + third_party_.Url("/hop.html") + "' + location.search; }, 200);"
          "}"));
  OpenLocal("index.html");
  ExpectReports({{"foreign-1", kNativeDenied}, {"back", kNativeGiven}, {"foreign-2", kNativeDenied}});
}

// A foreign top page that frames a trusted page: the frame has the trust of
// its own origin, the page around it none; the frame's own navigation of the
// top to a foreign address leaves nothing behind.
TEST_F(TrustBoundary, AForeignTopPageAndTheFramesInIt) {
  const std::string served = server_.Url("/probe.html");
  third_party_.Route("GET", "/outer.html", [served](const HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(
        kFrameScript + "var q = new URLSearchParams(location.search);"
        "report(q.get('n'), {brelt: typeof brelt, app: typeof app});"
        "if (q.get('n') === 'outer') {"
        "  frame('" + served + "?s=' + encodeURIComponent(server) + '&n=trusted-in-foreign');"
        "  frame('/leave.html?s=' + encodeURIComponent(server)); }"));
  });
  // The frame that leads the top away is answered only once the pages it
  // would take away have reported, however slow the machine.
  third_party_.Route("GET", "/leave.html", [this](const HttpRequest&) {
    const brelt_test::PageReports reports(server_, run_);
    brelt_test::WaitUntil([&] { return reports.Count("outer") > 0 && reports.Count("trusted-in-foreign") > 0; },
                          std::chrono::seconds(60), std::chrono::milliseconds(20));
    return HttpResponse::Html(brelt_test::Page(
        "setTimeout(function () { top.location.href = '" + third_party_.Url("/outer.html") +
        "?s=' + encodeURIComponent(server) + '&n=outer-again'; }, 500);"));
  });
  run_.AddProgramFile("web/index.html",
                      brelt_test::Page("location.href = '" + third_party_.Url("/outer.html") +
                                       "?s=' + encodeURIComponent(server) + '&n=outer';"));
  OpenLocal("index.html");
  ExpectReports({{"outer", kNativeDenied}, {"trusted-in-foreign", kNativeGiven}, {"outer-again", kNativeDenied}});
}

// Blank frames have the trust of the window whose origin they have. A page
// can replace `parent` of its own blank frame, and so claim a trusted window
// above a blank frame nested in it: that claim is not believed, while blank
// frames nested in a trusted page keep their objects.
TEST_F(TrustBoundary, NestedBlankFramesHaveTheTrustOfTheRealWindowAbove) {
  // nested(name, prepare) reports what a blank frame inside a blank frame has,
  // after prepare(outer window) has run.
  const std::string nested =
      "function nested(name, prepare) { var outer = document.createElement('iframe');"
      "  document.body.appendChild(outer); prepare(outer.contentWindow);"
      "  var inner = outer.contentDocument.createElement('iframe');"
      "  outer.contentDocument.documentElement.appendChild(inner);"
      "  report(name, {brelt: typeof inner.contentWindow.brelt, app: typeof inner.contentWindow.app}); }";
  const std::string trusted = server_.Url("/probe.html");
  third_party_.Route("GET", "/claim.html", [nested, trusted](const HttpRequest&) {
    return HttpResponse::Html(brelt_test::Page(
        nested + kFrameScript +
        "var fake = {location: {protocol: 'http:', href: '" + trusted + "'}}; fake.parent = fake;"
        "nested('claimed-parent', function (w) { w.parent = fake; });"
        "nested('claimed-getter', function (w) {"
        "  Object.defineProperty(w, 'parent', {get: function () { return fake; }}); });"
        // The document of a javascript: address comes with a new window.
        "var js = document.createElement('iframe'); document.body.appendChild(js);"
        "Object.defineProperty(js.contentWindow, 'parent', {get: function () { return fake; }});"
        "js.onload = function () { report('claimed-javascript',"
        "  {brelt: typeof js.contentWindow.brelt, app: typeof js.contentWindow.app}); };"
        "js.src = 'javascript:\"<p>x</p>\"';"));
  });
  run_.AddProgramFile("web/index.html",
                      brelt_test::Page(nested + kFrameScript +
                                       "nested('trusted-nested', function () {});"
                                       "frame('" + third_party_.Url("/claim.html") + "' + location.search);"));
  OpenLocal("index.html");
  ExpectReports({{"trusted-nested", kNativeGiven},
                 {"claimed-parent", kNativeDenied},
                 {"claimed-getter", kNativeDenied},
                 {"claimed-javascript", kNativeDenied}});
}

}  // namespace
