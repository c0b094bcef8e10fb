// The desktop's default handler of a URL scheme, through GIO.
#include "platform/scheme_handler.h"

#include <gio/gio.h>

#include <iostream>

namespace platform {

bool OpenWithSchemeHandler(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  GAppInfo* application = g_app_info_get_default_for_uri_scheme(scheme);
  g_free(scheme);
  if (!application) return false;
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  GError* error = nullptr;
  const bool launched = g_app_info_launch_uris(application, uris, nullptr, &error);
  if (error) {
    std::cerr << "the handler of " << uri << " did not start: " << error->message << std::endl;
    g_error_free(error);
  }
  g_list_free(uris);
  g_object_unref(application);
  return launched;
}

}  // namespace platform
