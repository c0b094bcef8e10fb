// Where brelt keeps its downloaded lists and update files.
#include "services/app_data_path.h"

#include "engine/common/command_line.h"
#include "services/app_paths.h"
#include "services/path_encoding.h"

CefString AppDataPath() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  // An "appdata" switch with an empty value counts as absent and falls back to the program folder.
  if (command_line && command_line->HasSwitch("appdata")) {
    CefString value = command_line->GetSwitchValue("appdata");
    if (!value.empty()) return value;
  }
  std::string folder = AppPaths::GetInstance()->programFolder.string();
  // A trailing '/' is ensured, so "/opt/brelt" gives "/opt/brelt/appdata"; an empty program folder
  // gives "/appdata".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + "appdata";
}
