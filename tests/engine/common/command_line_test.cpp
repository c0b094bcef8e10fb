// The command line: switches with and without values, command words in order,
// switches in name order, and the argv form a child process is given.
#include "engine/common/command_line.h"
#include "tests/support/parse_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The command words of a parsed command line, in the order they were given.
std::vector<std::string> Words(CefRefPtr<CefCommandLine> command_line) {
  CefCommandLine::ArgumentList arguments;
  command_line->GetArguments(arguments);
  return std::vector<std::string>(arguments.begin(), arguments.end());
}

TEST(CommandLine, SplitsSwitchesFromCommandWords) {
  // A single-dash "-h" is a word, not a switch, and the trailing "--" ends the switches with
  // nothing after it.
  auto command_line = brelt_test::ParseCommandLine({"/opt/brelt/brelt", "openweb", "--localurl=/web/index.html", "--help", "genversioninfo",
                             "--dir=a=b", "--appdata=", "-h", "--"});
  EXPECT_EQ(command_line->GetProgram().ToString(), "/opt/brelt/brelt");
  EXPECT_EQ(Words(command_line), (std::vector<std::string>{"openweb", "genversioninfo", "-h"}));
  EXPECT_EQ(command_line->GetSwitchValue("localurl").ToString(), "/web/index.html");
  EXPECT_TRUE(command_line->HasSwitch("help"));
  // A switch given without "=" has an empty value, just like a missing one; only HasSwitch tells
  // them apart.
  EXPECT_EQ(command_line->GetSwitchValue("help").ToString(), "");
  // Only the first "=" separates name and value.
  EXPECT_EQ(command_line->GetSwitchValue("dir").ToString(), "a=b");
  EXPECT_TRUE(command_line->HasSwitch("appdata"));
  EXPECT_EQ(command_line->GetSwitchValue("appdata").ToString(), "");
  EXPECT_FALSE(command_line->HasSwitch("h"));
  EXPECT_FALSE(command_line->HasSwitch("url"));
  EXPECT_EQ(command_line->GetSwitchValue("url").ToString(), "");
}

TEST(CommandLine, DoubleDashEndsTheSwitches) {
  // After "--", "--url=x" is taken as a word and so names no switch.
  auto command_line = brelt_test::ParseCommandLine({"brelt", "--v", "--", "--url=x", "word"});
  EXPECT_TRUE(command_line->HasSwitch("v"));
  EXPECT_FALSE(command_line->HasSwitch("url"));
  EXPECT_EQ(Words(command_line), (std::vector<std::string>{"--url=x", "word"}));
}

TEST(CommandLine, SwitchesComeInNameOrderAndLaterValuesWin) {
  auto command_line = brelt_test::ParseCommandLine({"brelt", "--url=first", "--tarvserver=s", "--dir=d", "--url=second"});
  // An appended switch is sorted in with the parsed ones; the map orders them by name, not by
  // their place on the line.
  command_line->AppendSwitchWithValue("allow-file-access-from-files", "true");
  CefCommandLine::SwitchMap switches;
  command_line->GetSwitches(switches);
  std::vector<std::string> names;
  for (const auto& entry : switches) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"allow-file-access-from-files", "dir", "tarvserver", "url"}));
  // The second --url replaces the first rather than adding a value.
  EXPECT_EQ(command_line->GetSwitchValue("url").ToString(), "second");
}

TEST(CommandLine, ArgvRoundTrips) {
  auto command_line = brelt_test::ParseCommandLine({"/p/brelt", "openweb", "--url=http://h/?a=b c", "--help", "--", "--word"});
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  std::vector<std::string> text(argv.begin(), argv.end());
  // The rebuilt argv puts the program first, then the switches in name order, then "--" and every
  // word, so "openweb" follows "--" and "--word" stays a word; the value with a blank stays one
  // element.
  EXPECT_EQ(text, (std::vector<std::string>{"/p/brelt", "--help", "--url=http://h/?a=b c", "--", "openweb", "--word"}));

  auto again = brelt_test::ParseCommandLine(text);
  EXPECT_EQ(Words(again), Words(command_line));
  EXPECT_EQ(again->GetSwitchValue("url").ToString(), "http://h/?a=b c");
  EXPECT_TRUE(again->HasSwitch("help"));
}

// Rebuilding a parsed command line and parsing it again gives the same
// switches and words, whatever the switches hold.
TEST(CommandLine, RebuiltArgvParsesToTheSameCommandLine) {
  // Odd forms: empty switch names, three dashes, a lone dash, an empty argument and "--" after
  // "--"; only that the round trip is stable is checked, not what each parses to.
  const std::vector<std::vector<std::string>> cases = {
      {"brelt", "--=", "--url=x", "openweb"},
      {"brelt", "--=v", "--", "--"},
      {"brelt", "--a=", "--b", "---c=d", "-", ""},
      {"brelt", "word", "--", "--=", "--x=y"},
  };
  for (const auto& argv : cases) {
    auto parsed = brelt_test::ParseCommandLine(argv);
    std::vector<CefString> rebuilt;
    parsed->GetArgv(rebuilt);
    auto again = brelt_test::ParseCommandLine(std::vector<std::string>(rebuilt.begin(), rebuilt.end()));
    CefCommandLine::SwitchMap first, second;
    parsed->GetSwitches(first);
    again->GetSwitches(second);
    // argv[1] is enough to tell the cases apart in a failure message.
    EXPECT_EQ(first, second) << argv[1];
    EXPECT_EQ(Words(again), Words(parsed)) << argv[1];
  }
}

TEST(CommandLine, GlobalCommandLineIsTheOneSet) {
  auto command_line = brelt_test::ParseCommandLine({"brelt", "--dir=x"});
  // The global command line is the very object set, compared by pointer, not a copy.
  engine::SetGlobalCommandLine(command_line);
  EXPECT_EQ(CefCommandLine::GetGlobalCommandLine().get(), command_line.get());
  // Clearing it with nullptr leaves no global command line behind for later tests.
  engine::SetGlobalCommandLine(nullptr);
  EXPECT_FALSE(CefCommandLine::GetGlobalCommandLine());
}

}  // namespace
