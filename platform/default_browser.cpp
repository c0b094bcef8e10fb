// Opening an address in the default browser through GIO's application infos.
#include "platform/default_browser.h"

#include <gio/gio.h>

#include <stdexcept>

namespace platform {

bool OpenInDefaultBrowser(const std::string& address) {
  if (address.find('\0') != std::string::npos) throw std::invalid_argument("url holds a NUL byte ...");
  if (!address.empty() && address[0] == '-') throw std::invalid_argument("url starts with \"-\" ...");
  GAppInfo* browser = g_app_info_get_default_for_uri_scheme("http");
  if (!browser) return false;
  // GIO puts the address in place of the desktop file's %u (or %U) as one
  // quoted argument and starts the program without a shell.
  GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
  GError* error = nullptr;
  const bool started = g_app_info_launch_uris(browser, &uris, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(browser);
  return started;
}

}  // namespace platform
