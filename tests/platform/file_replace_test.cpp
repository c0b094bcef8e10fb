// Replacing a file by a copy or by new bytes: the new file takes the
// destination's place in one step, keeps the replaced file's mode, a failure
// leaves all as it was, and no side file stays, not even one of a killed run.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include "platform/target_folder.h"
#include "tests/support/child_program.h"
#include "tests/support/mid_read_hold.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public ::testing::Test {
 protected:
  void Write(const fs::path& file, const std::string& bytes) { brelt_test::WriteFile(file.string(), bytes); }
  std::string Read(const fs::path& file) { return brelt_test::ReadFile(file.string()); }

  // Saves `file` once with the real save program, as an unprivileged user when
  // we are root; the log of its failure comes with a status other than 0.
  void SaveOnceAsAnotherUser(const fs::path& file) {
    const fs::path saver = folder_ / "save_loop";
    fs::permissions(folder_, fs::perms(0755));
    if (!fs::exists(saver)) fs::copy_file(BRELT_SAVE_LOOP, saver);
    std::vector<std::string> save_once = {saver.string(), file.string(), "1"};
    if (geteuid() == 0) {
      save_once.insert(save_once.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    brelt_test::ChildOptions options(save_once.front());
    options.arguments.assign(save_once.begin() + 1, save_once.end());
    options.standard_output = folder_ / "save.log";
    const std::optional<int> status = brelt_test::ChildProgram(options).WaitForExit(std::chrono::seconds(60));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << brelt_test::ReadFile(folder_ / "save.log");
  }

  brelt_test::TempFolder temp_;
  const fs::path folder_{temp_.path().string()};
};

TEST_F(FileReplaceTest, ReplacedFileIsANewFileWithTheOldMode) {
  Write(folder_ / "new", "new bytes");
  fs::permissions(folder_ / "new", fs::perms(0644));
  Write(folder_ / "program", "old bytes");
  fs::permissions(folder_ / "program", fs::perms(0750));
  // A second name of the old file shows whether it was overwritten in place,
  // which a running program or an interrupted copy could not survive.
  fs::create_hard_link(folder_ / "program", folder_ / "old-link");

  platform::ReplaceFileWithCopy(folder_ / "new", folder_ / "program");

  EXPECT_EQ(Read(folder_ / "program"), "new bytes");
  EXPECT_EQ(fs::status(folder_ / "program").permissions(), fs::perms(0750));
  EXPECT_EQ(Read(folder_ / "old-link"), "old bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 3);
}

// A source that another program rewrites while it is copied (the copier
// stopped in the middle of it) gives no destination made of half old, half
// new bytes: the replacement fails and the destination stays as it was.
TEST_F(FileReplaceTest, ASourceRewrittenWhileItIsCopiedReplacesNothing) {
  const std::string old_bytes(32 << 20, 'o');
  Write(folder_ / "source", old_bytes);
  Write(folder_ / "destination", "kept");
  const std::optional<std::string> outcome = brelt_test::ReadAcrossAChange(
      folder_ / "source",
      [&]() -> std::string {
        try {
          platform::ReplaceFileWithCopy(folder_ / "source", folder_ / "destination");
          return "replaced";
        } catch (const fs::filesystem_error& error) {
          return error.what();
        }
      },
      [&] { Write(folder_ / "source", std::string(old_bytes.size() + 1, 'n')); });
  ASSERT_TRUE(outcome) << "the copier was never stopped in the middle of the file";
  EXPECT_NE(std::string::npos, outcome->find("the file changes while it is copied")) << *outcome;
  EXPECT_TRUE(Read(folder_ / "destination") == "kept") << "the destination was replaced";
  EXPECT_EQ((std::vector<std::string>{"destination", "source"}), brelt_test::NamesIn(folder_));
}

TEST_F(FileReplaceTest, NewFileTakesTheSourceMode) {
  Write(folder_ / "new", "bytes");
  fs::permissions(folder_ / "new", fs::perms(0700));
  platform::ReplaceFileWithCopy(folder_ / "new", folder_ / "installed");
  EXPECT_EQ(Read(folder_ / "installed"), "bytes");
  EXPECT_EQ(fs::status(folder_ / "installed").permissions(), fs::perms(0700));
}

TEST_F(FileReplaceTest, FailedCopyLeavesTheDestinationAndNoLeftovers) {
  fs::create_directories(folder_ / "not-a-file");
  Write(folder_ / "installed", "old");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);  // refused, and without waiting for a writer
  EXPECT_THROW(platform::ReplaceFileWithCopy(folder_ / "not-a-file", folder_ / "installed"), fs::filesystem_error);
  EXPECT_THROW(platform::ReplaceFileWithCopy(folder_ / "missing", folder_ / "installed"), fs::filesystem_error);
  EXPECT_THROW(platform::ReplaceFileWithCopy(folder_ / "fifo", folder_ / "installed"), fs::filesystem_error);
  EXPECT_EQ(Read(folder_ / "installed"), "old");
  EXPECT_EQ(brelt_test::NamesIn(folder_), (std::vector<std::string>{"fifo", "installed", "not-a-file"}));
}

TEST_F(FileReplaceTest, BytesReplaceTheContentAndSideFilesOfAKilledRunGo) {
  Write(folder_ / "version.list", "old");
  fs::permissions(folder_ / "version.list", fs::perms(0640));
  // A second name of the old file shows whether it was overwritten in place.
  fs::create_hard_link(folder_ / "version.list", folder_ / "old-link");
  Write(folder_ / ".update-0000002a.tmp", "left by a killed run");
  Write(folder_ / ".update-2a.tmp", "not a side name");

  platform::ReplaceFileWithBytes("new", folder_ / "version.list");

  EXPECT_EQ(Read(folder_ / "version.list"), "new");
  EXPECT_EQ(fs::status(folder_ / "version.list").permissions(), fs::perms(0640));
  EXPECT_EQ(Read(folder_ / "old-link"), "old");
  EXPECT_EQ(brelt_test::NamesIn(folder_), (std::vector<std::string>{".update-2a.tmp", "old-link", "version.list"}));

  fs::create_directories(folder_ / "a-folder");
  EXPECT_THROW(platform::ReplaceFileWithBytes("x", folder_ / "a-folder"), fs::filesystem_error);
  EXPECT_THROW(platform::ReplaceFileWithBytes("", folder_ / "old-link" / "x"), fs::filesystem_error);
  EXPECT_THROW(platform::ReplaceFileWithBytes("", folder_ / "missing-folder" / "x"), fs::filesystem_error);
  EXPECT_EQ(brelt_test::NamesIn(folder_), (std::vector<std::string>{".update-2a.tmp", "a-folder", "old-link", "version.list"}));
}

// Two saves into one folder at once: neither takes the other's side file for
// one that a killed run left.
TEST_F(FileReplaceTest, SideFilesThisProcessIsWritingStay) {
  const std::string writing = platform::NewSideName();
  Write(folder_ / writing, "being written");
  platform::ReplaceFileWithBytes("saved", folder_ / "saved.json");
  EXPECT_EQ(brelt_test::NamesIn(folder_), (std::vector<std::string>{writing, "saved.json"}));
}

// Two processes saving into one folder at once: neither takes the side file
// that the other is writing for one that a killed run left, so every save
// of both succeeds.
TEST_F(FileReplaceTest, TwoProcessesSavingIntoOneFolderKeepEachOthersSideFiles) {
  std::vector<brelt_test::ChildProgram> savers;
  for (const char* name : {"one.json", "two.json"}) {
    brelt_test::ChildOptions options(BRELT_SAVE_LOOP);
    options.arguments = {(folder_ / name).string(), "200"};
    options.standard_output = temp_.path() / (std::string(name) + ".log");
    savers.emplace_back(options);
  }
  for (brelt_test::ChildProgram& saver : savers) {
    const std::optional<int> status = saver.WaitForExit(std::chrono::seconds(60));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
  EXPECT_EQ(brelt_test::NamesIn(folder_), (std::vector<std::string>{"one.json", "one.json.log", "two.json", "two.json.log"}));
  for (const char* log : {"one.json.log", "two.json.log"}) {
    EXPECT_EQ(brelt_test::ReadFile(temp_ / log).substr(0, 300), "") << log;  // the first failures, if any
  }
}

// A side file takes the mode of the file it replaces, so one replacing a file
// that its owner may not read cannot be opened by another process of that
// user (here run as an unprivileged user when we are root) to test its lock.
// That process's save must leave it to its writer.
TEST_F(FileReplaceTest, ASideFileThatMayNotBeReadStaysWhileItIsWritten) {
  const fs::path shared = folder_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(0777));  // the other process may be another user
  const platform::TargetFolder target(shared);
  const std::string side = platform::NewSideName();
  const platform::UniqueFd writing = target.CreateSideFile(side);
  ASSERT_EQ(0, fchmod(writing.get(), 0200));

  SaveOnceAsAnotherUser(shared / "other.json");

  EXPECT_EQ(brelt_test::NamesIn(shared), (std::vector<std::string>{side, "other.json"}));
}

// In a folder that many users share (sticky, as /tmp is), a killed run of one
// user leaves a side file that another user may not remove. That user's saves
// into the folder go on and leave it.
TEST_F(FileReplaceTest, AnotherUsersLeftSideFileInASharedFolderDoesNotStopASave) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to be made";
  const fs::path shared = folder_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(01777));
  const std::string left = ".update-0badc0de.tmp";
  Write(shared / left, "left by a killed run of root");
  fs::permissions(shared / left, fs::perms(0644));

  SaveOnceAsAnotherUser(shared / "other.json");

  EXPECT_EQ(brelt_test::NamesIn(shared), (std::vector<std::string>{left, "other.json"}));
}

}  // namespace
