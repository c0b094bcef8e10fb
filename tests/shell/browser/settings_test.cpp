// The engine settings that start-up fills from the switches, and how the
// engine maps them onto WebKit's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/browser/engine_config.h"
#include "engine/common/command_line.h"
#include "services/app_paths.h"
#include "shell/browser/app_context.h"
#include "shell/browser/engine_start.h"
#include "tests/support/parse_command_line.h"

namespace {

constexpr char kProgram[] = "/opt/tarvick/brelt/brelt";

CefSettings SettingsFor(const std::vector<std::string>& argv) {
  AppPaths::SetRoot(kProgram);
  engine::SetGlobalCommandLine(brelt_test::ParseCommandLine(argv));
  CefSettings settings;
  FillCefSettings(settings);
  engine::SetGlobalCommandLine(nullptr);
  return settings;
}

TEST(FillCefSettings, DefaultsWithoutSwitches) {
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

TEST(EngineConfig, MapsSettingsOntoWebKit) {
  struct Case {
    int port;
    std::vector<std::string> argv;
    std::string inspector;
  };
  const Case cases[] = {
      {8088, {"brelt"}, "127.0.0.1:8088"},
      {0, {"brelt", "--remote-debugging-port=9000"}, "127.0.0.1:9000"},
      {0, {"brelt"}, ""},
      {0, {"brelt", "--remote-debugging-port=0.0.0.0:80"}, ""},
      {0, {"brelt", "--remote-debugging-port=70000"}, ""},
      {7000, {"brelt", "--remote-debugging-port=9000"}, "127.0.0.1:7000"},
  };
  for (const Case& c : cases) {
    CefSettings settings;
    settings.product_version = "kovra brelt/2.0";
    settings.cache_path = "/tmp/c";
    settings.remote_debugging_port = c.port;
    engine::EngineConfig config = engine::ConfigFromSettings(settings, brelt_test::ParseCommandLine(c.argv));
    EXPECT_EQ(config.inspector_address, c.inspector) << c.port << " " << c.argv.back();
    EXPECT_EQ(config.user_agent_product, "kovra brelt/2.0");
    EXPECT_EQ(config.data_directory, "/tmp/c");
  }
}

TEST(EngineConfig, ProductIsAppendedToTheUserAgent) {
  EXPECT_EQ(engine::UserAgentWithProduct("Mozilla/5.0 (X11) Safari/605.1.15", "kovra brelt/2.0"),
            "Mozilla/5.0 (X11) Safari/605.1.15 kovra brelt/2.0");
  EXPECT_EQ(engine::UserAgentWithProduct("Mozilla/5.0", ""), "Mozilla/5.0");
}

}  // namespace
