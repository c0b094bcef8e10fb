// saveToFile in the real brelt killed with SIGKILL at many moments of a
// stream of saves: the saved file is always one whole text, never a cut one,
// and what the killed runs left beside it goes with the next save.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/renderer/page_reports.h"
#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/virtual_screen.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr size_t kTextSize = 4000000;

class KilledSaves : public ::testing::Test {
 protected:
  void SetUp() override { run_.SetDisplay(screen_.name()); }

  void Open(const std::string& script) {
    run_.AddProgramFile("web/index.html", brelt_test::Page(script));
    run_.Start({"openweb", "--localurl=/web/index.html?s=" + server_.Url(""), "--dir=" + folder_.string(),
                "--file=saved.json"});
  }

  // Waits until the page has reported `what` `count` times in all runs so far.
  bool WaitForReports(const std::string& what, size_t count) {
    return brelt_test::WaitUntil([&] { return reports_.Count(what) >= count; }, 60s, 20ms);
  }

  brelt_test::VirtualScreen screen_;
  brelt_test::HttpTestServer server_;
  brelt_test::BreltRun run_;
  brelt_test::PageReports reports_{server_, run_};
  fs::path folder_ = run_.temp().path() / "work";
};

TEST_F(KilledSaves, TheFileIsAlwaysOneWholeTextAndWhatKilledRunsLeftGoes) {
  const std::string first(kTextSize, 'A');
  const std::string second(kTextSize, 'B');
  // Saves the two texts in turn, without end.
  const std::string saving =
      "var texts = ['A'.repeat(" + std::to_string(kTextSize) + "), 'B'.repeat(" + std::to_string(kTextSize) +
      ")], n = 0;"
      "function next() { brelt.saveToFile(texts[n++ % 2], function (r) {"
      "  if (n == 2) report('saving', r); if (!r.suc) report('failed', r); next(); }); }"
      "next();";
  std::mt19937 random(std::random_device{}());
  const int kills = 6;
  for (int round = 1; round <= kills; ++round) {
    Open(saving);
    ASSERT_TRUE(WaitForReports("saving", round)) << run_.StandardError();
    // A moment somewhere within the next save or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
    run_.Kill();
    const std::string saved = brelt_test::ReadFile(folder_ / "saved.json");
    EXPECT_TRUE(saved == first || saved == second) << "round " << round << ": " << saved.size() << " bytes";
  }
  EXPECT_EQ(0u, reports_.Count("failed"));

  Open("brelt.saveToFile('last', function (r) { report('last', r); });");
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}", reports_.Get("last", 60s));
  EXPECT_EQ("last", brelt_test::ReadFile(folder_ / "saved.json"));
  EXPECT_EQ(std::vector<std::string>{"saved.json"}, brelt_test::NamesIn(folder_));
}

}  // namespace
