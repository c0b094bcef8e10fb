// The process walk on real processes: names from the program files, the test
// folder limit, waiting for a process that is not our child, terminating, and
// passing over a process that may not be signalled.
#include "platform/process_walk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using namespace brelt_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A linear search by id. The pointer is valid only while `processes` lives, so the WaitUntil
// lambdas below use only whether it is null.
const platform::RunningProcess* FindProcess(const std::vector<platform::RunningProcess>& processes,
                                            pid_t id) {
  const auto it = std::find_if(processes.begin(), processes.end(),
                               [id](const platform::RunningProcess& p) { return p.id == id; });
  return it == processes.end() ? nullptr : &*it;
}

// The variable is unset when the object is destroyed, even if it held a value before.
class ScopedWalkFolder {
 public:
  explicit ScopedWalkFolder(const fs::path& folder) {
    setenv(platform::kProcessWalkFolderVariable, folder.c_str(), 1);
  }
  ~ScopedWalkFolder() { unsetenv(platform::kProcessWalkFolderVariable); }
};

class ProcessWalkTest : public ::testing::Test {
 protected:
  // A copy of a stand-in program under a name of our choosing in the test's folder.
  fs::path Install(const fs::path& standin, const std::string& name) {
    const fs::path target = folder_ / "programs" / name;
    fs::create_directories(target.parent_path());
    brelt_test::CopyFile(standin.string(), target.string());
    return target;
  }

  brelt_test::TempFolder temp_;
  // Declared after temp_, so temp_ already exists when this member is initialised.
  const fs::path folder_{temp_.path().string()};
};

TEST_F(ProcessWalkTest, SnapshotNamesEachProcessByItsProgramFile) {
  const fs::path program = Install(BRELT_STANDIN_BRELT, "brelt");
  ChildProgram child(ChildOptions{program});
  // Polls for up to 30 seconds, since the child may not show in a snapshot at once.
  ASSERT_TRUE(WaitUntil([&] { return FindProcess(platform::SnapshotProcesses(), child.pid()); }, 30s));

  const auto processes = platform::SnapshotProcesses();
  const platform::RunningProcess* found = FindProcess(processes, child.pid());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "brelt");
  EXPECT_EQ(found->executable, program);
  ASSERT_NE(FindProcess(processes, getpid()), nullptr);
  // The test program itself is named after its own program file, and ids come sorted from smallest
  // to largest.
  EXPECT_EQ(FindProcess(processes, getpid())->name, "process_walk_test");
  EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
}

TEST_F(ProcessWalkTest, FolderVariableLimitsTheSnapshotToProgramsBelowIt) {
  ChildProgram inside(ChildOptions{Install(BRELT_STANDIN_BRELT, "brelt")});
  ChildProgram outside(ChildOptions{BRELT_STANDIN_BRELT});
  // Both children must be visible before the limit is set. Otherwise a size of 1 could come from
  // outside not having started yet.
  ASSERT_TRUE(WaitUntil([&] { return FindProcess(platform::SnapshotProcesses(), outside.pid()) &&
                                     FindProcess(platform::SnapshotProcesses(), inside.pid()); }, 30s));

  // Only the child run from below folder_ stays; the outside child and this test process drop out.
  const ScopedWalkFolder limit(folder_);
  const auto processes = platform::SnapshotProcesses();
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].id, inside.pid());
}

TEST_F(ProcessWalkTest, ProcessWhoseProgramFileWasReplacedKeepsItsName) {
  const fs::path program = Install(BRELT_STANDIN_BRELT, "brelt");
  ChildProgram child(ChildOptions{program});
  ASSERT_TRUE(WaitUntil([&] { return FindProcess(platform::SnapshotProcesses(), child.pid()); }, 30s));
  const fs::path replacement = folder_ / "programs" / "brelt.new";
  brelt_test::CopyFile(BRELT_STANDIN_BRELT, replacement.string());
  // The rename puts a new file at the running program's path; the process still counts as below
  // the folder under its old name.
  fs::rename(replacement, program);

  const ScopedWalkFolder limit(folder_);
  const auto processes = platform::SnapshotProcesses();
  ASSERT_NE(FindProcess(processes, child.pid()), nullptr);
  EXPECT_EQ(FindProcess(processes, child.pid())->name, "brelt");
}

TEST_F(ProcessWalkTest, WaitsForTheEndOfAProcessThatIsNotOurChild) {
  // The shell starts the stand-in in the background and ends, so the stand-in
  // belongs to another parent.
  const fs::path release = folder_ / "release";
  const fs::path pid_file = folder_ / "pid";
  ChildOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "\"$0\" \"$1\" & echo $!", BRELT_STANDIN_BRELT, release.string()};
  options.standard_output = pid_file;
  ASSERT_TRUE(ChildProgram(options).WaitForExit(30s));
  const pid_t stranger = std::stoi(brelt_test::ReadFile(pid_file.string()));

  auto opened = platform::OpenedProcess::Open(stranger);
  // Killed before the assertion, so a failed Open does not leave the stranger running.
  if (!opened) kill(stranger, SIGKILL);
  ASSERT_TRUE(opened);
  auto waited = std::async(std::launch::async, [&] { return opened->WaitForEnd(); });
  // The release file is not yet written, so WaitForEnd must still be blocking after 300 ms.
  EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout);
  brelt_test::WriteFile(release.string(), "");
  // Ends the stranger if it has not ended within 30 seconds, so get() does not wait forever.
  if (waited.wait_for(30s) != std::future_status::ready) kill(stranger, SIGKILL);
  EXPECT_TRUE(waited.get());
  EXPECT_TRUE(fs::exists(release.string() + ".ended"));
}

TEST_F(ProcessWalkTest, TerminateEndsTheProcessBeforeItReturns) {
  ChildProgram child(ChildOptions{BRELT_STANDIN_TARVICK3D});
  auto opened = platform::OpenedProcess::Open(child.pid());
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->Terminate());
  int status = 0;
  // HasExited is checked right after Terminate returns, with no wait, so the process must already
  // have ended.
  ASSERT_TRUE(HasExited(child.pid(), &status));
  child.Release();
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(ProcessWalkTest, TerminatingAProcessThatHasEndedSucceeds) {
  ChildProgram child(ChildOptions{BRELT_STANDIN_TARVICK3D});
  auto opened = platform::OpenedProcess::Open(child.pid());
  ASSERT_TRUE(opened);
  kill(child.pid(), SIGKILL);
  ASSERT_TRUE(WaitForExit(child.pid(), 30s));
  child.Release();
  // Open was made while the child lived; Terminate still succeeds after the process has been
  // killed and reaped.
  EXPECT_TRUE(opened->Terminate());
}

// As a user other than root, pid 1 is enough to check this. As root, a child drops to another user
// and group and tries to open this process.
TEST_F(ProcessWalkTest, ProcessThatMayNotBeSignalledIsNotOpened) {
  EXPECT_FALSE(platform::OpenedProcess::Open(0x3fffffff));
  if (geteuid() != 0) {
    EXPECT_FALSE(platform::OpenedProcess::Open(1));  // init belongs to root
    return;
  }
  // As root everything may be signalled: let a child become another user and
  // try to open us.
  const pid_t self = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after giving up root the group change would be refused;
    // code 2 means switching failed.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    // Code 0 means Open refused this process, and 1 means it opened it.
    _exit(platform::OpenedProcess::Open(self) ? 1 : 0);
  }
  // The result is empty if the child did not end within 30 seconds.
  const auto status = WaitForExit(child, 30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
