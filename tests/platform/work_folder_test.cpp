// Work folders: a new one removes the folders that killed runs left, but
// never one that a live process or thread still holds, nor anything else.
#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process that makes and fills the work folder `folder`, says so, and
// waits until it is killed.
pid_t HoldInAChild(const fs::path& folder) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    const WorkFolder held(folder, "upload-");
    brelt_test::WriteFile(folder / "files/copy.bin", "copied");
    if (write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  if (read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the child made no work folder: " << folder;
  close(ready[0]);
  return child;
}

TEST(WorkFolder, ANewOneRemovesOnlyTheFoldersOfKilledRuns) {
  brelt_test::TempFolder temp;
  const fs::path parent = temp.path() / "temp_cache";
  const pid_t killed = HoldInAChild(parent / "upload-killed");
  const pid_t alive = HoldInAChild(parent / "upload-alive");
  ASSERT_GT(killed, 0);
  ASSERT_GT(alive, 0);
  kill(killed, SIGKILL);
  ASSERT_TRUE(brelt_test::WaitForExit(killed, 30s));
  brelt_test::WriteFile(parent / "other/kept.txt", "kept");
  brelt_test::WriteFile(temp.path() / "elsewhere/kept.txt", "kept");
  fs::create_symlink(temp.path() / "elsewhere", parent / "upload-link");  // removed, never followed
  {
    const WorkFolder in_this_process(parent / "upload-thread", "upload-");
    const WorkFolder fresh(parent / "upload-new", "upload-");
    EXPECT_EQ(fresh.path(), parent / "upload-new");
    EXPECT_EQ((std::vector<std::string>{"other", "upload-alive", "upload-new", "upload-thread"}),
              brelt_test::NamesIn(parent));
  }
  EXPECT_EQ("copied", brelt_test::ReadFile(parent / "upload-alive/files/copy.bin"));
  EXPECT_EQ("kept", brelt_test::ReadFile(temp.path() / "elsewhere/kept.txt"));
  kill(alive, SIGKILL);
  EXPECT_TRUE(brelt_test::WaitForExit(alive, 30s));
  // Its owners gone, every work folder is a left one.
  const WorkFolder last(parent / "upload-last", "upload-");
  EXPECT_EQ((std::vector<std::string>{"other", "upload-last"}), brelt_test::NamesIn(parent));
}

}  // namespace
}  // namespace platform
