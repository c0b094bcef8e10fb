// The desktop's default handler of a URL scheme, through GIO.
#include "platform/scheme_handler.h"

#include <gio/gio.h>

#include <iostream>

#include "platform/application_launch.h"

namespace platform {

// The scheme comes back newly allocated, or null for a uri without a valid scheme ("spotify:track"
// gives "spotify"); it is freed as soon as the handler has been looked up.
bool OpenWithSchemeHandler(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  GAppInfo* application = g_app_info_get_default_for_uri_scheme(scheme);
  g_free(scheme);
  if (!application) return false;
  std::string error;
  const bool launched = LaunchApplication(application, {uri}, &error);
  if (!launched) std::cerr << "the handler of " << uri << " did not start: " << error << std::endl;
  // The handler's reference is dropped whether or not it started.
  g_object_unref(application);
  return launched;
}

}  // namespace platform
