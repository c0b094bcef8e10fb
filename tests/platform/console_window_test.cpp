// Console programs in a terminal window of their own, or, without one, with
// their output appended to a log file; a program that cannot run is reported
// either way. The terminal here is a small script that records how it was
// asked and runs the rest, as a terminal's "-e" does (no terminal emulator is
// installed on the build machines).
#include "platform/console_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace platform {
namespace {

using brelt_test::ReadFile;
using brelt_test::WaitUntil;
using brelt_test::WriteFile;

// Sets an environment variable for the test's life and restores it after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ConsoleWindowTest : public ::testing::Test {
 protected:
  std::vector<std::string> Program(const std::string& line) { return {"/bin/sh", "-c", line, "sh"}; }
  bool HasText(const std::string& file, const std::string& text) {
    return WaitUntil([&] { return std::filesystem::exists(file) && ReadFile(file) == text; },
                     std::chrono::seconds(30));
  }

  brelt_test::TempFolder folder_;
  const std::string log_ = folder_ / "data folder/update.log";
};

TEST_F(ConsoleWindowTest, WithoutATerminalTheOutputIsAppendedToTheLog) {
  ScopedVariable no_terminal(kTerminalVariable, "");
  EXPECT_EQ(FindTerminal(), "");
  std::filesystem::create_directories(folder_.path() / "data folder");
  WriteFile(log_, "earlier run\n");
  StartInConsole(Program("echo out; echo err >&2; cat"), log_);
  ASSERT_TRUE(HasText(log_, "earlier run\nout\nerr\n"));
  StartInConsole(Program("echo again"), log_);
  EXPECT_TRUE(HasText(log_, "earlier run\nout\nerr\nagain\n"));
  EXPECT_THROW(StartInConsole({folder_ / "missing"}, log_), std::system_error);
}

TEST_F(ConsoleWindowTest, WithATerminalTheProgramRunsInItWithItsArgumentsUnparsed) {
  const std::string terminal = folder_ / "terminal";
  WriteFile(terminal, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.asked\"; shift; exec \"$@\"\n");
  chmod(terminal.c_str(), 0755);
  ScopedVariable chosen(kTerminalVariable, terminal.c_str());
  ScopedVariable display("DISPLAY", ":0");
  EXPECT_EQ(FindTerminal(), terminal);

  const std::string marker = folder_ / "ran";
  std::vector<std::string> argv = Program("echo \"$1\" > \"$2\"");
  argv.insert(argv.end(), {"a b; $(x)", marker});
  StartInConsole(argv, log_);
  ASSERT_TRUE(HasText(marker, "a b; $(x)\n"));
  EXPECT_EQ(ReadFile(terminal + ".asked"),
            "-e|/bin/sh|-c|echo \"$1\" > \"$2\"|sh|a b; $(x)|" + marker + "|");
  EXPECT_FALSE(std::filesystem::exists(log_));
  EXPECT_THROW(StartInConsole({folder_ / "missing"}, log_), std::system_error);

  ScopedVariable no_display("DISPLAY", nullptr);
  ScopedVariable no_wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(FindTerminal(), "");
}

}  // namespace
}  // namespace platform
