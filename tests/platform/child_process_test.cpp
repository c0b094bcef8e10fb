// Child programs get their arguments one by one, end of input, their output
// in the named files and the working folder; a program that cannot start is
// reported at once; a detached program outlives the wait and leaves no zombie.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "tests/support/current_folder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace platform {
namespace {

using brelt_test::ReadFile;
using brelt_test::TempFolder;
using brelt_test::WaitUntil;

class ChildProcessTest : public ::testing::Test {
 protected:
  ChildLaunch Shell(const std::string& script, std::vector<std::string> more = {}) {
    ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", script, "sh"};
    launch.arguments.insert(launch.arguments.end(), more.begin(), more.end());
    launch.standard_output_file = folder_ / "out.txt";
    launch.standard_error_file = folder_ / "err.txt";
    return launch;
  }
  // Starts the child, and waits for it, in a process of its own that first
  // closes the descriptors `closed`; gives that process's wait status (its
  // exit code is the child's, 100 when the start failed).
  static int StartFromAProcessWith(const std::vector<int>& closed, const ChildLaunch& launch) {
    const pid_t starter = fork();
    if (starter == 0) {
      for (int fd : closed) close(fd);
      try {
        _exit(ChildProcess::Start(launch).Wait());
      } catch (...) {
        _exit(100);
      }
    }
    int status = -1;
    if (starter > 0) waitpid(starter, &status, 0);
    return status;
  }

  TempFolder folder_;
};

TEST_F(ChildProcessTest, ArgumentsArriveUnchangedAndOutputGoesToTheFiles) {
  ChildLaunch launch = Shell(R"(for a in "$@"; do printf '[%s]' "$a"; done; echo oops >&2; exit 3)",
                             {"a b", "", "\"quoted\"", "$HOME;|&", "*"});
  ChildProcess child = ChildProcess::Start(launch);
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_EQ(ReadFile(launch.standard_output_file), "[a b][][\"quoted\"][$HOME;|&][*]");
  EXPECT_EQ(ReadFile(launch.standard_error_file), "oops\n");
}

TEST_F(ChildProcessTest, StandardInputIsAtEndOfInput) {
  ChildLaunch launch = Shell("cat; echo done");
  ChildProcess child = ChildProcess::Start(launch);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ReadFile(launch.standard_output_file), "done\n");
}

TEST_F(ChildProcessTest, RunsInTheWorkingFolderAndRecreatesTheFiles) {
  std::filesystem::create_directories(folder_.path() / "work");
  brelt_test::WriteFile(folder_ / "out.txt", "left over from an earlier child, long text");
  ChildLaunch launch = Shell("pwd");
  launch.working_folder = folder_ / "work";
  EXPECT_EQ(ChildProcess::Start(launch).Wait(), 0);
  EXPECT_EQ(ReadFile(launch.standard_output_file),
            std::filesystem::canonical(folder_.path() / "work").string() + "\n");
}

// Without PATH, a bare name is looked up as exec does: in the system's
// default search path.
TEST_F(ChildProcessTest, WithoutPathTheSystemsDefaultSearchPathIsLookedIn) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  unsetenv("PATH");
  const std::string found = FindProgram("sh");
  const std::vector<std::string> folders = SearchFolders();
  if (path) setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(found == "/bin/sh" || found == "/usr/bin/sh") << found;
  EXPECT_FALSE(folders.empty());
}

// The launch's variables replace this process's own of the same name (a
// prefix of a name is another name); the rest of the environment passes.
TEST_F(ChildProcessTest, TheLaunchsVariablesReplaceThoseOfTheSameName) {
  brelt_test::ScopedEnvironment kept("BRELT_TEST_KEPT", "kept");
  brelt_test::ScopedEnvironment replaced("BRELT_TEST_REPLACED", "before");
  brelt_test::ScopedEnvironment longer("BRELT_TEST_REPLACED_LONGER", "longer");
  ChildLaunch launch = Shell("env | grep '^BRELT_TEST_' | sort");
  launch.environment = {"BRELT_TEST_REPLACED=after", "BRELT_TEST_NEW=a=b"};
  EXPECT_EQ(ChildProcess::Start(launch).Wait(), 0);
  EXPECT_EQ(ReadFile(launch.standard_output_file),
            "BRELT_TEST_KEPT=kept\nBRELT_TEST_NEW=a=b\nBRELT_TEST_REPLACED=after\nBRELT_TEST_REPLACED_LONGER=longer\n");
  launch.environment = {"NO_EQUALS_SIGN"};
  EXPECT_THROW(ChildProcess::Start(launch), std::invalid_argument);
}

TEST_F(ChildProcessTest, SignalEndsGiveTheSignalCode) {
  EXPECT_EQ(ChildProcess::Start(Shell("kill -TERM $$")).Wait(), 128 + SIGTERM);
}

TEST_F(ChildProcessTest, ProgramThatCannotStartIsReportedWithTheSystemText) {
  struct Case {
    std::string program;
    std::string working_folder;
    std::string message;
  } cases[] = {
      {folder_ / "missing", "", "No such file or directory"},
      {folder_ / "out.txt", "", "Permission denied"},  // not executable
      {"/bin/sh", folder_ / "no-such-folder", "No such file or directory"},
  };
  brelt_test::WriteFile(folder_ / "out.txt", "");
  for (const Case& c : cases) {
    ChildLaunch launch = Shell("true");
    launch.program = c.program;
    launch.working_folder = c.working_folder;
    try {
      ChildProcess::Start(launch);
      ADD_FAILURE() << c.program << " started";
    } catch (const std::system_error& e) {
      EXPECT_STREQ(e.what(), c.message.c_str()) << c.program;
    }
  }
}

// A bare name is looked up in the absolute folders of PATH, as a shell does.
// A program of that name in the working or the current folder, or in a
// folder that PATH names by an empty or a relative entry, never runs: whoever
// may write there would choose what runs.
TEST_F(ChildProcessTest, ABareNameIsFoundOnTheSearchPathNeverInAFolderOfTheLaunch) {
  const std::filesystem::path top = folder_.path();
  const std::string planted = "#!/bin/sh\n/usr/bin/touch \"$0.ran\"\n";
  for (const std::filesystem::path& folder : {top / "work", top / "here", top / "relative"}) {
    std::filesystem::create_directories(folder);
    brelt_test::WriteFile(folder / "brelt-tool", planted);
    std::filesystem::permissions(folder / "brelt-tool", std::filesystem::perms::owner_all);
  }
  const std::filesystem::path bin = top / "bin";
  std::filesystem::create_directories(bin);
  brelt_test::WriteFile(bin / "brelt-tool", "#!/bin/sh\necho found \"$@\"\n");
  std::filesystem::permissions(bin / "brelt-tool", std::filesystem::perms::owner_all);
  const brelt_test::CurrentFolder here(top / "here");
  ChildLaunch launch = Shell("");
  launch.program = "brelt-tool";
  launch.arguments = {"a"};
  launch.working_folder = top / "work";
  {
    const brelt_test::ScopedEnvironment path("PATH", ":.:relative:" + (top / "none").string());
    try {
      ChildProcess::Start(launch);
      ADD_FAILURE() << "a program that is not on the search path started";
    } catch (const std::system_error& e) {
      EXPECT_STREQ(e.what(), "No such file or directory");
    }
  }
  const brelt_test::ScopedEnvironment path("PATH", ".:" + bin.string());
  EXPECT_EQ(ChildProcess::Start(launch).Wait(), 0);
  EXPECT_EQ(ReadFile(launch.standard_output_file), "found a\n");
  for (const char* folder : {"work", "here", "relative"}) {
    EXPECT_FALSE(std::filesystem::exists(top / folder / "brelt-tool.ran")) << folder;
  }
}

TEST_F(ChildProcessTest, OutputFileThatCannotBeCreatedStartsNothing) {
  ChildLaunch launch = Shell("touch started");
  launch.working_folder = folder_.path().string();
  launch.standard_error_file = folder_ / "no/such/folder/err.txt";
  EXPECT_THROW(ChildProcess::Start(launch), OutputFileError);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "started"));
}

// A process started with some of its standard streams closed (by a launcher
// that closes them) opens the child's files at those numbers: each file still
// becomes the child's stream it was opened for, and standard input is at end
// of input.
TEST_F(ChildProcessTest, StandardStreamsClosedInThisProcessStillGoToTheFiles) {
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    const std::string streams = ::testing::PrintToString(closed);
    ChildLaunch launch = Shell("cat; echo out; echo err >&2");
    const int status = StartFromAProcessWith(closed, launch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << streams << " closed: " << status;
    EXPECT_EQ("out\n", ReadFile(launch.standard_output_file)) << streams << " closed";
    EXPECT_EQ("err\n", ReadFile(launch.standard_error_file)) << streams << " closed";
  }
}

// The passed file is found by the child under its fixed name, whatever the
// file's own path holds, also when this process had the numbers of the
// child's descriptors closed (so that the other files of the launch were
// opened there). One that cannot be opened starts nothing.
TEST_F(ChildProcessTest, APassedFileIsFoundUnderItsFixedName) {
  brelt_test::WriteFile(folder_ / "why? *.zip", "passed");
  const std::vector<std::vector<int>> cases = {{}, {3}, {0, 1, 2, 3}};
  for (const std::vector<int>& closed : cases) {
    const std::string descriptors = ::testing::PrintToString(closed);
    ChildLaunch launch = Shell("cat \"$1\"; cat; echo; echo err >&2", {kPassedFileInChild});
    launch.passed_file = folder_ / "why? *.zip";
    const int status = StartFromAProcessWith(closed, launch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << descriptors << " closed: " << status;
    EXPECT_EQ("passed\n", ReadFile(launch.standard_output_file)) << descriptors << " closed";
    EXPECT_EQ("err\n", ReadFile(launch.standard_error_file)) << descriptors << " closed";
  }
  // A FIFO would keep its reader waiting for a writer for ever; it is refused at once.
  ASSERT_EQ(0, mkfifo((folder_ / "fifo.zip").c_str(), 0600));
  for (const char* name : {"missing.zip", "fifo.zip", ""}) {
    ChildLaunch launch = Shell("touch started");
    launch.working_folder = folder_.path().string();
    launch.passed_file = name[0] ? folder_ / name : folder_.path().string();
    EXPECT_THROW(ChildProcess::Start(launch), std::system_error) << name;
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "started")) << name;
  }
}

TEST_F(ChildProcessTest, WaitingWithoutAChildOrTwiceThrows) {
  ChildProcess none;
  EXPECT_THROW(none.Wait(), std::system_error);
  ChildProcess child = ChildProcess::Start(Shell("true"));
  child.Wait();
  EXPECT_THROW(child.Wait(), std::system_error);
}

bool IsZombieChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t pid;
  while (children >> pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close_paren = line.rfind(')');
    if (close_paren != std::string::npos && line.size() > close_paren + 2 &&
        line[close_paren + 2] == 'Z') {
      return true;
    }
  }
  return false;
}

TEST_F(ChildProcessTest, ChildNotWaitedForIsReapedWhenItEnds) {
  const std::string pid_file = folder_ / "child.pid";
  { ChildProcess child = ChildProcess::Start(Shell("echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"", {pid_file})); }
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pid_file); }, std::chrono::seconds(30)));
  // A child that has ended stays in /proc, as a zombie, until it is reaped.
  const std::string entry = "/proc/" + std::to_string(std::stoi(ReadFile(pid_file)));
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(entry); }, std::chrono::seconds(30)));
  EXPECT_FALSE(IsZombieChildOf(getpid()));
}

// A program started for a task (curl fetching from a server that never
// stops) ends with the process that started it, also when that is killed.
TEST_F(ChildProcessTest, ChildEndsWhenTheProcessThatStartedItIsKilled) {
  const std::string pid_file = folder_ / "child.pid";
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ChildProcess child = ChildProcess::Start(Shell("echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\" && exec sleep 60",
                                                   {pid_file}));
    child.Wait();
    _exit(0);
  }
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pid_file); }, std::chrono::seconds(20)));
  const pid_t sleeper = std::stoi(ReadFile(pid_file));
  kill(starter, SIGKILL);
  int status;
  waitpid(starter, &status, 0);
  // Once ended, the program is gone or a zombie waiting for init to reap it.
  const auto ended = [&] {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close_paren = line.rfind(')');
    return close_paren != std::string::npos && line.size() > close_paren + 2 && line[close_paren + 2] == 'Z';
  };
  const bool sleeper_ended = WaitUntil(ended, std::chrono::seconds(10));
  if (!sleeper_ended) kill(sleeper, SIGKILL);
  EXPECT_TRUE(sleeper_ended);
}

TEST_F(ChildProcessTest, DetachedProgramRunsInItsOwnSessionAndFolder) {
  const std::string marker = folder_ / "detached.txt";
  std::filesystem::create_directories(folder_.path() / "work");
  // The program waits until the test lets it go (a minute at most), so that
  // the call is seen to return before the program ends however slow the machine.
  const std::string release = folder_ / "release";
  StartDetached({"/bin/sh", "-c",
                 "i=0; while [ ! -e \"$2\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done; "
                 "{ pwd; cut -d' ' -f6 /proc/$$/stat; cat; } > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"",
                 "sh", marker, release},
                folder_ / "work");
  // The call returns before the program ends and leaves no child to reap.
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(IsZombieChildOf(getpid()));
  brelt_test::WriteFile(release, "");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); },
                        std::chrono::seconds(30)));
  const std::string expected_folder =
      std::filesystem::canonical(folder_.path() / "work").string();
  std::istringstream lines(ReadFile(marker));
  std::string folder, session, rest;
  std::getline(lines, folder);
  std::getline(lines, session);
  EXPECT_EQ(folder, expected_folder);
  EXPECT_NE(std::stol(session), static_cast<long>(getsid(0)));
  EXPECT_FALSE(std::getline(lines, rest));  // standard input was at its end
}

TEST_F(ChildProcessTest, DetachedProgramThatCannotStartIsReported) {
  EXPECT_THROW(StartDetached({folder_ / "missing"}, ""), std::system_error);
  EXPECT_FALSE(IsZombieChildOf(getpid()));
}

}  // namespace
}  // namespace platform
