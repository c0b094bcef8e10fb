// The rules of the main window that need no window: its placement from the
// desktop work area, the start address and the icon's file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/browser/main_window.h"
#include "tests/support/parse_command_line.h"

namespace {

TEST(InitialWindowRect, FollowsTheWorkArea) {
  struct Case {
    std::optional<platform::WorkArea> area;
    int x, y, width, height;
  };
  const Case cases[] = {
      {std::nullopt, 0, 0, 1024, 768},
      {platform::WorkArea{0, 0, 0, 0}, 0, 0, 1024, 768},
      {platform::WorkArea{0, 0, 1920, 1040}, 0, 0, 1920, 1040},
      {platform::WorkArea{100, 0, 1920, 1040}, 100, 0, 1820, 1040},
      {platform::WorkArea{0, 32, 1280, 800}, 0, 32, 1280, 768},
  };
  for (const Case& c : cases) {
    CefRect rect = InitialWindowRectFor(c.area);
    EXPECT_EQ(rect.x, c.x);
    EXPECT_EQ(rect.y, c.y);
    EXPECT_EQ(rect.width, c.width);
    EXPECT_EQ(rect.height, c.height);
  }
}

TEST(StartAddress, LocalPageWinsOverServerPage) {
  const std::string folder = "/opt/tarvick/brelt";
  struct Case {
    std::vector<std::string> argv;
    std::string address;
  };
  const Case cases[] = {
      {{"brelt", "--localurl=/web/index.html"}, "file:///opt/tarvick/brelt/web/index.html"},
      {{"brelt", "--url=http://127.0.0.1:8/a", "--localurl=/web/index.html"},
       "file:///opt/tarvick/brelt/web/index.html"},
      // No separator is put between the folder and the value.
      {{"brelt", "--localurl=web/index.html"}, "file:///opt/tarvick/breltweb/index.html"},
      {{"brelt", "--localurl=\\web\\index.html"}, "file:///opt/tarvick/brelt/web/index.html"},
      {{"brelt", "--url=http://127.0.0.1:8/a?b=c"}, "http://127.0.0.1:8/a?b=c"},
      {{"brelt"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StartAddress(brelt_test::ParseCommandLine(c.argv), folder), c.address) << c.argv.back();
  EXPECT_EQ(StartAddress(nullptr, folder), "");
}

// The folder may hold anything a file name may; its address names exactly
// those bytes, while the switch's value (which may carry a query) stays an address.
TEST(StartAddress, TheProgramFolderIsEncodedAsItsBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ana/My Apps #2/50% off/brelt", "file:///home/ana/My%20Apps%20%232/50%25%20off/brelt"},
      {"/opt/why?/brelt", "file:///opt/why%3F/brelt"},
      {"/opt/\"q\" & 'a'/brelt", "file:///opt/%22q%22%20&%20'a'/brelt"},
      {"/opt/caf\xe9 back\\slash/brelt", "file:///opt/caf%E9%20back%5Cslash/brelt"},
      {"/opt/%41%2F/brelt", "file:///opt/%2541%252F/brelt"},
  };
  for (const auto& [folder, address] : cases) {
    EXPECT_EQ(StartAddress(brelt_test::ParseCommandLine({"brelt", "--localurl=\\web/index.html?s=a#b"}), folder),
              address + "/web/index.html?s=a#b")
        << folder;
  }
}

TEST(AppendIconName, JoinsTheIconFile) {
  EXPECT_EQ(AppendIconName("/opt/tarvick/brelt"), "/opt/tarvick/brelt/brelt.ico");
}

}  // namespace
