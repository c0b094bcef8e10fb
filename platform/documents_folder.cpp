// The XDG documents folder through GLib.
#include "platform/documents_folder.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <iostream>

namespace platform {

std::optional<std::string> DocumentsFolder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  gchar* fallback = configured ? nullptr : g_build_filename(g_get_home_dir(), "Documents", nullptr);
  const std::string folder = configured ? configured : fallback;
  g_free(fallback);
  // An empty or relative HOME gives a folder relative to wherever brelt was
  // started, which is nobody's documents folder.
  if (!g_path_is_absolute(folder.c_str())) {
    std::cerr << "the documents folder \"" << folder << "\" is no absolute path (see HOME)" << std::endl;
    return std::nullopt;
  }
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    std::cerr << "the documents folder " << folder << " cannot be created: " << g_strerror(errno) << std::endl;
    return std::nullopt;
  }
  return folder;
}

}  // namespace platform
