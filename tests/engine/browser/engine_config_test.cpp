// How the engine maps the engine settings onto WebKit's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/browser/engine_config.h"
#include "tests/support/parse_command_line.h"

namespace {

TEST(EngineConfig, MapsSettingsOntoWebKit) {
  struct Case {
    int port;
    std::vector<std::string> argv;
    std::string inspector;
  };
  // The settings port wins over the switch (7000, not 9000); the switch counts only when the port
  // is 0, and a switch value that is not a usable port, such as an address or 70000, gives no
  // inspector at all.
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
  // An empty product leaves the user agent as it is, without a trailing blank.
  EXPECT_EQ(engine::UserAgentWithProduct("Mozilla/5.0", ""), "Mozilla/5.0");
}

}  // namespace
