// Private temporary folders: what a run that ended without removing its
// folder (killed, or gone through exit() while a child still ran) left goes
// with the next folder of the same kind; a folder that a live process or
// this one still uses, another kind's and anything else (a link of that
// name included) stay.
#include "platform/private_temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process that makes a folder of `prefix` with a file in it, says
// where, and waits until it is killed.
pid_t HoldInAChild(const std::string& prefix, std::string& folder) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    const PrivateTempFolder held(prefix);
    brelt_test::WriteFile(held.File("curl_cache.txt"), "output");
    const std::string path = held.path() + "\n";
    if (write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  while (read(ready[0], &byte, 1) == 1 && byte != '\n') folder += byte;
  close(ready[0]);
  if (folder.empty()) ADD_FAILURE() << "the child made no folder";
  return child;
}

// Kills and reaps a child that a failed assertion left running.
struct KilledAtEnd {
  ~KilledAtEnd() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) brelt_test::WaitForExit(pid, 30s);
  }
  pid_t pid;
};

TEST(PrivateTempFolder, ANewOneRemovesWhatEndedRunsLeftButNoFolderInUse) {
  brelt_test::TempFolder temp;
  const brelt_test::ScopedEnvironment temporary_root("TMPDIR", temp.path().string());
  std::string killed_folder, alive_folder;
  const pid_t killed = HoldInAChild("brelt-child", killed_folder);
  const pid_t alive = HoldInAChild("brelt-child", alive_folder);
  const KilledAtEnd alive_guard{alive};
  ASSERT_GT(killed, 0);
  ASSERT_GT(alive, 0);
  kill(killed, SIGKILL);
  ASSERT_TRUE(brelt_test::WaitForExit(killed, 30s));
  ASSERT_TRUE(fs::exists(killed_folder));
  std::string other_kind;
  const pid_t other = HoldInAChild("brelt-extension", other_kind);
  kill(other, SIGKILL);
  ASSERT_TRUE(brelt_test::WaitForExit(other, 30s));
  brelt_test::WriteFile(temp.path() / "brelt-child-note.txt", "kept");  // not of the folders' form
  brelt_test::WriteFile(temp.path() / "elsewhere/kept.txt", "kept");
  fs::create_symlink(temp.path() / "elsewhere", temp.path() / "brelt-child-LiNk01");  // no folder of ours

  {
    const PrivateTempFolder in_this_process("brelt-child");
    brelt_test::WriteFile(in_this_process.File("curl_cache.txt"), "mine");
    const PrivateTempFolder fresh("brelt-child");
    EXPECT_FALSE(fs::exists(killed_folder));
    EXPECT_TRUE(fs::is_symlink(temp.path() / "brelt-child-LiNk01"));
    EXPECT_EQ("output", brelt_test::ReadFile(fs::path(alive_folder) / "curl_cache.txt"));
    EXPECT_EQ("mine", brelt_test::ReadFile(in_this_process.File("curl_cache.txt")));
    EXPECT_TRUE(fs::exists(other_kind));
    EXPECT_EQ(fs::path(fresh.path()).parent_path(), temp.path());
  }
  EXPECT_EQ("kept", brelt_test::ReadFile(temp.path() / "brelt-child-note.txt"));
  EXPECT_EQ("kept", brelt_test::ReadFile(temp.path() / "elsewhere/kept.txt"));

  // Its owner gone, the last folder in use is a left one too.
  kill(alive, SIGKILL);
  ASSERT_TRUE(brelt_test::WaitForExit(alive, 30s));
  const PrivateTempFolder last("brelt-child");
  std::vector<std::string> child_folders;
  for (const std::string& name : brelt_test::NamesIn(temp.path()))
    if (name.rfind("brelt-child-", 0) == 0 && name != "brelt-child-note.txt" && name != "brelt-child-LiNk01") child_folders.push_back(name);
  EXPECT_EQ(std::vector<std::string>{fs::path(last.path()).filename().string()}, child_folders);
}

}  // namespace
}  // namespace platform
