// The application-data folder follows the switch "appdata" when it has a
// value, and is "appdata" in the program folder otherwise.
#include "services/app_data_path.h"

#include <gtest/gtest.h>

#include "engine/common/command_line.h"
#include "services/app_paths.h"

namespace {

void UseCommandLine(const std::vector<std::string>& argv) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argv);
  engine::SetGlobalCommandLine(command_line);
}

TEST(AppDataPathTest, SwitchWithAValueWinsAndIsUsedUnchanged) {
  AppPaths::SetRoot("/opt/Tarvick/brelt/brelt");
  struct Case {
    std::vector<std::string> argv;
    std::string expected;
  } cases[] = {
      {{"brelt", "openweb"}, "/opt/Tarvick/brelt/appdata"},
      {{"brelt", "--appdata="}, "/opt/Tarvick/brelt/appdata"},
      {{"brelt", "--appdata"}, "/opt/Tarvick/brelt/appdata"},
      {{"brelt", "--appdata=/var/brelt data"}, "/var/brelt data"},
      {{"brelt", "--appdata=relative/../data"}, "relative/../data"},
  };
  for (const Case& c : cases) {
    UseCommandLine(c.argv);
    EXPECT_EQ(AppDataPath().ToString(), c.expected) << c.argv.back();
  }
}

TEST(AppDataPathTest, ProgramFolderEndingInASeparatorGetsNoSecondOne) {
  AppPaths::SetRoot("/brelt");  // the program folder is the root folder
  UseCommandLine({"brelt"});
  EXPECT_EQ(AppDataPath().ToString(), "/appdata");
}

}  // namespace
