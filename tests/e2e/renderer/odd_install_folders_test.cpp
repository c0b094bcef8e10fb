// brelt installed wherever a user likes, in the real program under Xvfb: a
// folder name with "#", "?", "%", blanks, quotes, a backslash, a byte that is
// no UTF-8, 250 bytes, or a program folder reached through a link. The start
// page loads and gets `brelt` and `app`; a page below the program folder is
// trusted, one in a folder beside it (whose name the program folder's is a
// prefix of, or which is named as the program folder's address spells it) is
// not; the local files and the multi-file upload, whose work folder lies
// below the program folder, work there too. Below a folder whose path is not
// UTF-8 the server's start page gets `brelt`.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::BreltRun;
using brelt_test::HttpRequest;
using brelt_test::HttpResponse;
using brelt_test::HttpTestServer;
using brelt_test::kNativeDenied;
using brelt_test::kNativeGiven;
using brelt_test::kTrustProbe;

// Every byte but letters, digits and "/" as %XX: a path as an address spells it.
std::string Spelled(const std::string& path) { return brelt_test::PercentEncoded(path, "/"); }

std::string FileAddress(const fs::path& path) { return "file://" + Spelled(path.string()); }

struct OddInstallation {
  std::string name;
  std::string root;  // the installation root below the test's folder
  std::string link;  // when not empty: a link to the root, through which brelt is started
  // WebKit loads no file: address whose path is not UTF-8, so below such a
  // root the start page is the server's (switch "url").
  bool served_start = false;
};

// Test names show the case's name, not its bytes.
void PrintTo(const OddInstallation& installation, std::ostream* out) { *out << installation.name; }

class OddInstallFolders : public ::testing::TestWithParam<OddInstallation> {
 protected:
  OddInstallFolders() : run_(GetParam().root) {
    run_.SetDisplay(screen_.name());
    server_.Route("POST", "/up", [](const HttpRequest&) { return HttpResponse::Text(200, "received\r\n"); });
    fs::copy_symlink(fs::path(BRELT_PROGRAM_DIR) / "7za", fs::path(run_.ProgramFolder()) / "7za");
    // What brelt keeps in the temporary folder goes with the test's, also after a SIGKILL.
    fs::create_directories(run_.temp().path() / "tmp");
    run_.SetEnvironment("TMPDIR", (run_.temp().path() / "tmp").string());
  }

  // The probe at web/probe.html below a copy of the program folder at `folder`.
  static fs::path ProbeIn(const fs::path& folder) {
    brelt_test::WriteFile(folder / "web" / "probe.html", kTrustProbe);
    return folder / "web" / "probe.html";
  }

  brelt_test::VirtualScreen screen_;
  HttpTestServer server_;
  BreltRun run_;
};

TEST_P(OddInstallFolders, TheStartPageIsTrustedAndItsFunctionsWork) {
  const fs::path program_folder = run_.ProgramFolder();
  const fs::path root = program_folder.parent_path();
  const fs::path work = root / "work";
  fs::create_directories(work);
  const fs::path listed = run_.temp().path() / "listed.txt";
  brelt_test::WriteFile(listed, "listed");

  std::vector<std::pair<std::string, fs::path>> probes;
  if (!GetParam().served_start) {
    probes = {{"inside", ProbeIn(program_folder)}, {"beside", ProbeIn(program_folder.string() + "-evil")}};
    const fs::path spelled_root = run_.temp().path() / Spelled(GetParam().root);
    if (spelled_root != root) probes.push_back({"spelled", ProbeIn(spelled_root / "brelt")});
  }

  std::string script =
      "function frame(src) { var f = document.createElement('iframe'); f.src = src; document.body.appendChild(f); }"
      "report('start', {brelt: typeof brelt, app: typeof app});"
      "var q = function (n) { return '?s=' + encodeURIComponent(server) + '&n=' + n; };";
  for (const auto& [name, probe] : probes) script += "frame('" + FileAddress(probe) + "' + q('" + name + "'));";
  script +=
      "brelt.saveToFile('saved \\u00e4', function (saved) {"
      "  brelt.readFromFile(function (read) {"
      "    report('files', {saved: saved.suc, read: read.info});"
      "    brelt.multiFileUpload('/up', '{\"description\": {\"description\": [{\"path\": \"" + listed.string() +
      "\"}]}}', '{}', function (r) { report('upload', r); }); }); });";
  const std::string page = brelt_test::Page(script);
  std::string start = "--localurl=/web/index.html?s=" + server_.Url("");
  if (GetParam().served_start) {
    server_.Route("GET", "/index.html", [page](const HttpRequest&) { return HttpResponse::Html(page); });
    start = "--url=" + server_.Url("/index.html?s=" + server_.Url(""));
  } else {
    run_.AddProgramFile("web/index.html", page);
  }

  if (!GetParam().link.empty()) {
    const fs::path link = run_.temp().path() / GetParam().link;
    fs::create_symlink(root, link);
    run_.SetLauncher("exec '" + (link / "brelt" / "brelt").string() + "' \"$@\"");
  }
  run_.Start({"openweb", start, "--tarvserver=" + server_.Url(""), "--dir=" + work.string(), "--file=saved.json"});

  const brelt_test::PageReports reports(server_, run_);
  EXPECT_EQ(kNativeGiven, reports.Get("start"));
  for (const auto& [name, probe] : probes) {
    EXPECT_EQ(name == "inside" ? kNativeGiven : kNativeDenied, reports.Get(name)) << name;
  }
  EXPECT_EQ("{\"saved\":true,\"read\":\"saved \xC3\xA4\"}", reports.Get("files"));
  EXPECT_EQ("{\"suc\":true,\"info\":\"received\"}", reports.Get("upload"));
  const std::vector<platform::MessageBoxRecord> boxes = run_.MessageBoxes();
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().text);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OddInstallFolders,
    ::testing::Values(OddInstallation{"HashPercentAndBlanks", "My Apps #2/50% off", ""},
                      OddInstallation{"QuestionMarkQuotesAndBackslash", "why?/\"q\" & 'a' back\\slash", ""},
                      OddInstallation{"Latin1Byte", "caf\xE9", "", true},
                      OddInstallation{"PercentEscapes", "%41%2F%zz", ""},
                      OddInstallation{"NameOf250Bytes", std::string(250, 'n'), ""},
                      OddInstallation{"ReachedThroughALink", "real", "link #2"}),
    [](const ::testing::TestParamInfo<OddInstallation>& info) { return info.param.name; });

}  // namespace
