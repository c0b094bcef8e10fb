// Pages that run code of their own while the real brelt reads their arguments
// or answers them: prototypes poisoned before an answer, and callbacks of odd
// kinds. The renderer must survive each, and each answer must reach its own
// callback whole. The pages report to a loopback test server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"

namespace {

using namespace std::chrono_literals;

class HostileValues : public ::testing::Test {
 protected:
  void SetUp() override { run_.SetDisplay(screen_.name()); }

  void Open(const std::string& script) {
    run_.AddProgramFile("web/index.html", brelt_test::Page(script));
    run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--tarvserver=" + server_.Url(""),
                "--remote-debugging-port=" + std::to_string(brelt_test::FreeLoopbackPort())});
  }
  std::string Report(const std::string& what) { return brelt_test::PageReports(server_, run_).Get(what); }

  brelt_test::VirtualScreen screen_;
  brelt_test::HttpTestServer server_;
  brelt_test::BreltRun run_;
};

// Setters on the indexes of Array.prototype, one that throws and one that
// swallows, are in place while brelt answers at once (updateCache without the
// switch "appdata") and later (readFromFile, from its task).
TEST_F(HostileValues, SettersOnArrayIndexesNeitherTakeAnAnswerNorEndTheRenderer) {
  Open("var r = {swallowed: 0};"
       "Object.defineProperty(Array.prototype, 0, {set: function () { throw new Error('no index'); },"
       "                                           configurable: true});"
       "Object.defineProperty(Array.prototype, 1, {set: function () { ++r.swallowed; }, configurable: true});"
       "function answer(a) { return {suc: a.suc, info: typeof a.info, receiver: this === brelt}; }"
       "brelt.updateCache('room', function (a) { r.now = answer.call(this, a); });"
       "brelt.readFromFile('no such file', function (a) { r.later = answer.call(this, a);"
       "  delete Array.prototype[0]; delete Array.prototype[1]; report('answers', r); });");
  EXPECT_EQ("{\"swallowed\":0,\"now\":{\"suc\":false,\"info\":\"string\",\"receiver\":true},"
            "\"later\":{\"suc\":false,\"info\":\"string\",\"receiver\":true}}",
            Report("answers"));
  EXPECT_TRUE(run_.Running());
}

}  // namespace
