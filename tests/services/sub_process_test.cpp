// Child programs of the services: output into the two files of a private
// folder of each launch, the program's own folder as working folder, exit
// codes, and a box for a program that cannot start.
#include "services/sub_process.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/message_box.h"
#include "tests/support/current_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/thread_limit.h"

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
  TempFolder folder_;
  brelt_test::CurrentFolder here_;
  std::string program_;
  platform::ScopedMessageBoxRecorder boxes_;
};

// The empty argument gives the child nothing to see, as on a command line
// where it is only a blank.
TEST_F(SubProcessTest, OutputGoesToPrivateFilesOfTheLaunchAndTheProgramRunsInItsFolder) {
  setenv("TOOL_EXIT", "7", 1);
  setenv("TOOL_ERROR", "bad", 1);
  std::string folder;
  {
    SubProcess process(program_, {"-y", "x", "-o/tmp/a folder", "", "two\nlines"});
    ASSERT_TRUE(process.Start());
    EXPECT_EQ(WaitForExit(process.process()), 7u);
    EXPECT_EQ(fs::path(process.OutputFile()).filename(), "curl_cache.txt");
    EXPECT_EQ(fs::path(process.ErrorFile()).filename(), "my_error_log.txt");
    folder = fs::path(process.OutputFile()).parent_path().string();
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(process.OutputFile()),
              fs::canonical(folder_.path() / "bin").string() + "\n[-y][x][-o/tmp/a folder][two\nlines]");
    EXPECT_EQ(ReadFile(process.ErrorFile()), "bad\n");
  }
  unsetenv("TOOL_EXIT");
  unsetenv("TOOL_ERROR");
  EXPECT_FALSE(fs::exists(folder));  // gone with the SubProcess
  EXPECT_FALSE(fs::exists("curl_cache.txt"));
  EXPECT_FALSE(fs::exists("my_error_log.txt"));
  EXPECT_TRUE(boxes_.Records().empty());
}

// Two children writing at the same time, and a second start of one object:
// each launch reads only what its own child wrote.
TEST_F(SubProcessTest, LaunchesSideBySideNeverShareTheirOutput) {
  brelt_test::WriteFile(program_, "#!/bin/sh\nsleep 0.3\nprintf '%s' \"$1\"\n");
  SubProcess first(program_, {"first"});
  SubProcess second(program_, {"second"});
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  EXPECT_NE(first.OutputFile(), second.OutputFile());
  EXPECT_EQ(WaitForExit(second.process()), 0u);
  EXPECT_EQ(WaitForExit(first.process()), 0u);
  EXPECT_EQ(ReadFile(first.OutputFile()), "first");
  EXPECT_EQ(ReadFile(second.OutputFile()), "second");

  const std::string earlier = first.OutputFile();
  ASSERT_TRUE(first.Start());
  EXPECT_EQ(WaitForExit(first.process()), 0u);
  EXPECT_NE(first.OutputFile(), earlier);
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_EQ(ReadFile(first.OutputFile()), "first");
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

// The system refuses the new process (a user at its limit on processes): the
// start fails with the system's text in the box; once the limit is lifted,
// the next start works. (Run as a user id of its own, which alone counts.)
TEST_F(SubProcessTest, AStartThatTheSystemRefusesIsReportedAndTheNextOneWorks) {
  std::string why_not;
  const std::optional<int> code = brelt_test::RunWithThreadLimit(
      1,
      [&] {
        SubProcess refused("/bin/sh", {"-c", "exit 0"});
        if (refused.Start() || refused.process().valid()) return 1;
        const std::vector<platform::MessageBoxRecord> expected = {
            {"SubProcess Utils System Error : ", "Resource temporarily unavailable", platform::MessageBoxButtons::kOk}};
        if (boxes_.Records() != expected) return 2;
        rlimit lifted{};
        getrlimit(RLIMIT_NPROC, &lifted);
        lifted.rlim_cur = lifted.rlim_max;
        if (setrlimit(RLIMIT_NPROC, &lifted) != 0) return 3;
        SubProcess next("/bin/sh", {"-c", "exit 7"});
        return next.Start() && WaitForExit(next.process()) == 7 && boxes_.Records() == expected ? 0 : 4;
      },
      why_not);
  if (!code) GTEST_SKIP() << why_not;
  EXPECT_EQ(0, *code) << "1: started, 2: other boxes, 3: not lifted, 4: the next start failed";
}

TEST_F(SubProcessTest, OutputFolderThatCannotBeCreatedReachesTheCaller) {
  const char* saved = getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  setenv("TMPDIR", (folder_ / "missing").c_str(), 1);
  SubProcess process(program_, {});
  EXPECT_THROW(process.Start(), platform::OutputFileError);
  saved ? setenv("TMPDIR", saved_value.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_TRUE(boxes_.Records().empty());
}

// An argument cannot carry a NUL byte to a program: it would arrive cut short.
TEST_F(SubProcessTest, ArgumentWithANulByteIsRefusedAndNothingRuns) {
  SubProcess process(program_, {"ok", std::string("a\0b", 3)});
  EXPECT_FALSE(process.Start());
  EXPECT_FALSE(process.process().valid());
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].caption, "SubProcess Utils System Error : ");
  EXPECT_EQ(boxes_.Records()[0].text, "an argument holds a NUL byte");
}

}  // namespace
}  // namespace bx
