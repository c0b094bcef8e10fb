// The engine settings that start-up fills from the switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/command_line.h"
#include "services/app_paths.h"
#include "shell/browser/app_context.h"
#include "shell/browser/engine_start.h"
#include "tests/support/parse_command_line.h"

namespace {

// The root is set to the program's path; the expected cache path "/opt/tarvick/brelt/cache" shows
// the folder holding it is what gets used.
constexpr char kProgram[] = "/opt/tarvick/brelt/brelt";

// Installs the switches only while the settings are filled, then clears the global command line so
// other tests start without it.
CefSettings SettingsFor(const std::vector<std::string>& argv) {
  AppPaths::SetRoot(kProgram);
  engine::SetGlobalCommandLine(brelt_test::ParseCommandLine(argv));
  CefSettings settings;
  FillCefSettings(settings);
  engine::SetGlobalCommandLine(nullptr);
  return settings;
}

TEST(FillCefSettings, DefaultsWithoutSwitches) {
  // A plain argument without dashes leaves every default in place.
  CefSettings settings = SettingsFor({kProgram, "openweb"});
  EXPECT_EQ(settings.product_version.ToString(), "kovra brelt/2.0");
  EXPECT_EQ(settings.remote_debugging_port, 8088);
  EXPECT_EQ(settings.cache_path.ToString(), "/opt/tarvick/brelt/cache");
  EXPECT_FALSE(settings.multi_threaded_message_loop);
}

TEST(FillCefSettings, SwitchesOverrideDefaults) {
  CefSettings settings = SettingsFor(
      {kProgram, "--remote-debugging-port=9000", "--cache-path=/tmp/c", "--multi-threaded-message-loop"});
  // The port is left to the switch, which the engine reads itself.
  EXPECT_EQ(settings.remote_debugging_port, 0);
  EXPECT_EQ(settings.cache_path.ToString(), "/tmp/c");
  EXPECT_TRUE(settings.multi_threaded_message_loop);
}

}  // namespace
