// A page that starts many calls of the local file functions in one go: every
// call is answered once and rightly, and the work that reads whole files does
// not hold memory for all the calls at the same time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/services/native/native_files_fixture.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::JsString;
using brelt_test::WriteFile;

using ManyCalls = brelt_test::NativeFilesTest;

// The most this process has had in memory since the last ForgetPeakMemory, in KiB.
long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

void ForgetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Each getRenderJson parses a render.json of 10,000 entries into a tree of
// about 7 MB; 120 calls at once held about 1 GB when every call did this at
// the same time, and 200 to 550 MB when a few parsed at a time but each kept
// its tree after its turn (a loaded machine left more of them waiting with
// their trees); about 125 MB now that a tree lives only within its turn. A
// readFromFile's
// memory is mostly its answer, which the page gets in any case, so for it
// only that each call is answered once and rightly is checked.
TEST_F(ManyCalls, ReadsStartedAllAtOnceAreEachAnsweredWithoutHoldingMemoryForAllOfThem) {
  SetSwitch("dir", folder_.path().string());
  std::string render = "{";
  for (int i = 0; i < 10000; ++i) {
    render += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": {\"name\": \"n" + std::to_string(i) + "\"}";
  }
  WriteFile(folder_ / "render.json", render + "}");
  WriteFile(folder_ / "text.txt", std::string(500000, 't'));
  struct Case {
    std::string call;   // with `check` as its callback
    std::string check;  // the answer `r` is right
    long most_kb;       // the most memory the calls may add; 0: not checked
  } cases[] = {
      {"brelt.getRenderJson(check)", "r.suc && r.info.length === 10000 && r.info[9999] === 'n9999'", 250 * 1024},
      {"brelt.readFromFile(" + JsString(folder_ / "text.txt") + ", check)",
       "r.suc && r.info.length === 500000 && r.info[499999] === 't'", 0},
  };
  const int calls = 120;
  for (const Case& c : cases) {
    page_->Run("var right = 0, wrong = 0; function check(r) { if (" + c.check + ") ++right; else ++wrong; }");
    ForgetPeakMemory();
    const long before = PeakMemoryKb();
    page_->Run("for (var i = 0; i < " + std::to_string(calls) + "; ++i) " + c.call + ";");
    brelt_test::PumpUntil([&] { return page_->Json("right + wrong") == std::to_string(calls); },
                          std::chrono::seconds(120));
    if (c.most_kb > 0) {
      EXPECT_LT(PeakMemoryKb() - before, c.most_kb) << c.call;
    }
    // Late or doubled answers would come within this time.
    brelt_test::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ("\"" + std::to_string(calls) + ",0\"", page_->Json("right + ',' + wrong")) << c.call;
  }
  EXPECT_TRUE(boxes_.Records().empty());
}

}  // namespace
