// Desktop applications started through GIO with a search path that never
// holds the current folder.
#include "platform/application_launch.h"

#include "platform/child_process.h"

namespace platform {
namespace {

std::string AbsoluteSearchPath() {
  std::string path;
  for (const std::string& folder : SearchFolders()) path += (path.empty() ? "" : ":") + folder;
  return path;
}

// The program of the application's command line, its quotes taken away as
// GIO takes them (GIO's own "executable" keeps them).
std::string ProgramOf(GAppInfo* application) {
  const char* command_line = g_app_info_get_commandline(application);
  gchar** argv = nullptr;
  if (!command_line || !g_shell_parse_argv(command_line, nullptr, &argv, nullptr)) return "";
  std::string program = argv[0];
  g_strfreev(argv);
  return program;
}

}  // namespace

bool LaunchApplication(GAppInfo* application, const std::vector<std::string>& uris, std::string* error) {
  const std::string named = ProgramOf(application);
  const std::string program = named.empty() ? "" : FindProgram(named);
  if (program.empty() || program[0] != '/') {
    *error = "no program \"" + named + "\" in the folders of PATH";
    return false;
  }
  GAppLaunchContext* context = g_app_launch_context_new();
  g_app_launch_context_setenv(context, "PATH", AbsoluteSearchPath().c_str());
  GList* list = nullptr;
  for (const std::string& uri : uris) list = g_list_append(list, const_cast<char*>(uri.c_str()));
  GError* failure = nullptr;
  const bool launched = g_app_info_launch_uris(application, list, context, &failure);
  if (failure) {
    *error = failure->message;
    g_error_free(failure);
  }
  g_list_free(list);
  g_object_unref(context);
  return launched;
}

}  // namespace platform
