// Child programs of the services: output into the two fixed files of the
// current folder, the program's own folder as working folder, exit codes, and
// a box for a program that cannot start.
#include <filesystem>
#include "services/sub_process.h"

#include <gtest/gtest.h>


#include "platform/message_box.h"
#include "services/path_encoding.h"
#include "tests/support/current_folder.h"
#include "tests/support/temp_folder.h"

namespace bx {
namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::TempFolder;

class SubProcessTest : public ::testing::Test {
 protected:
  SubProcessTest() : here_(folder_.path()) {
    fs::create_directories(folder_.path() / "bin");
    program_ = folder_ / "bin/tool";
    brelt_test::WriteFile(program_,
                          "#!/bin/sh\npwd\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                          "echo \"$TOOL_ERROR\" >&2\nexit ${TOOL_EXIT:-0}\n");
    fs::permissions(program_, fs::perms::owner_all);
  }
  uint32_t Run(const std::vector<std::string>& arguments) {
    SubProcess process(program_, arguments);
    EXPECT_TRUE(process.Start());
    return WaitForExit(process.process());
  }

  TempFolder folder_;
  brelt_test::CurrentFolder here_;
  std::string program_;
  platform::ScopedMessageBoxRecorder boxes_;
};

TEST_F(SubProcessTest, OutputGoesToTheFixedFilesAndTheProgramRunsInItsFolder) {
  setenv("TOOL_EXIT", "7", 1);
  setenv("TOOL_ERROR", "bad", 1);
  EXPECT_EQ(Run({"-y", "x", "-o/tmp/a folder", ""}), 7u);
  unsetenv("TOOL_EXIT");
  unsetenv("TOOL_ERROR");
  EXPECT_EQ(ReadFile("curl_cache.txt"),
            fs::canonical(folder_.path() / "bin").string() + "\n[-y][x][-o/tmp/a folder][]");
  EXPECT_EQ(ReadFile("my_error_log.txt"), "bad\n");
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST_F(SubProcessTest, EachLaunchEmptiesBothFilesFirst) {
  setenv("TOOL_ERROR", "a long first error text", 1);
  Run({"a", "long", "first", "argument", "list"});
  unsetenv("TOOL_ERROR");
  Run({});
  EXPECT_EQ(ReadFile("curl_cache.txt"), fs::canonical(folder_.path() / "bin").string() + "\n");
  EXPECT_EQ(ReadFile("my_error_log.txt"), "\n");
}

TEST_F(SubProcessTest, ProgramThatCannotStartShowsTheSystemTextAndIsNotWaitedFor) {
  SubProcess process(folder_ / "bin/missing", {"x"});
  EXPECT_FALSE(process.Start());
  EXPECT_FALSE(process.process().valid());
  std::vector<platform::MessageBoxRecord> expected = {
      {"SubProcess Utils System Error : ", "No such file or directory",
       platform::MessageBoxButtons::kOk}};
  EXPECT_EQ(boxes_.Records(), expected);
  EXPECT_THROW(WaitForExit(process.process()), std::system_error);
}

TEST_F(SubProcessTest, OutputFileThatCannotBeCreatedReachesTheCaller) {
  fs::create_directories("curl_cache.txt");  // a folder in the way
  SubProcess process(program_, {});
  EXPECT_THROW(process.Start(), platform::OutputFileError);
  EXPECT_TRUE(boxes_.Records().empty());
}

}  // namespace
}  // namespace bx
