// The mapping of the engine's settings onto WebKit's.
#include "engine/browser/engine_config.h"

#include <cstdlib>

namespace engine {

namespace {

constexpr char kLoopback[] = "127.0.0.1";

// A port number from 1 to 65535, or 0 when `text` is not one.
int ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int port = std::atoi(text.c_str());
  return port >= 1 && port <= 65535 ? port : 0;
}

}  // namespace

EngineConfig ConfigFromSettings(const CefSettings& settings, CefRefPtr<CefCommandLine> command_line) {
  EngineConfig config;
  config.user_agent_product = settings.product_version.ToString();
  config.data_directory = settings.cache_path.ToString();
  int port = settings.remote_debugging_port;
  if (port == 0 && command_line) port = ParsePort(command_line->GetSwitchValue("remote-debugging-port").ToString());
  // The inspector is reachable from this machine only.
  if (port > 0 && port <= 65535) config.inspector_address = std::string(kLoopback) + ":" + std::to_string(port);
  config.no_proxy = command_line && command_line->HasSwitch("no-proxy-server");
  return config;
}

std::string UserAgentWithProduct(const std::string& base, const std::string& product) {
  if (product.empty()) return base;
  if (base.empty()) return product;
  return base + " " + product;
}

}  // namespace engine
