// How the engine's settings become WebKit's: the product in the User-Agent,
// the folder of the stored website data, the address of the remote inspector
// (loopback only), and whether pages are fetched without a proxy.
#pragma once

#include <string>

#include "engine/browser/settings.h"
#include "engine/common/command_line.h"

namespace engine {

struct EngineConfig {
  // Appended to WebKit's own User-Agent; empty keeps WebKit's.
  std::string user_agent_product;
  // Folder of caches, cookies and local storage; empty keeps nothing on disk.
  std::string data_directory;
  // "127.0.0.1:PORT" of the remote inspector, or empty when none runs.
  std::string inspector_address;
  // The command line's "no-proxy-server": pages come straight from their
  // servers, whatever proxy the desktop or the environment names.
  bool no_proxy = false;
};

// `command_line` supplies "remote-debugging-port" when the settings give no
// port, and "no-proxy-server" (its presence counts, not its value).
EngineConfig ConfigFromSettings(const CefSettings& settings, CefRefPtr<CefCommandLine> command_line);

// `base` with `product` appended after a blank (or `base` when there is no product).
std::string UserAgentWithProduct(const std::string& base, const std::string& product);

}  // namespace engine
