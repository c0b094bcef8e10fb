// Opening an address in the default browser through GIO's application infos.
#include "platform/default_browser.h"

#include <gio/gio.h>

#include <stdexcept>

#include "platform/application_launch.h"

namespace platform {

bool OpenInDefaultBrowser(const std::string& address) {
  if (address.find('\0') != std::string::npos) throw std::invalid_argument("url holds a NUL byte ...");
  if (!address.empty() && address[0] == '-') throw std::invalid_argument("url starts with \"-\" ...");
  GAppInfo* browser = g_app_info_get_default_for_uri_scheme("http");
  if (!browser) return false;
  // GIO puts the address in place of the desktop file's %u (or %U) as one
  // quoted argument and starts the program without a shell.
  std::string error;
  const bool started = LaunchApplication(browser, {address}, &error);
  g_object_unref(browser);
  return started;
}

}  // namespace platform
