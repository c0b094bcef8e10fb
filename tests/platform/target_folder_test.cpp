// Clearing what interrupted runs left in a folder: files and whole folders of
// the given form go, links without what they name; what is held locked
// (a side file or a work folder being written) and everything of another
// form stay.
#include "platform/target_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/deep_tree.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::NamesIn;
using brelt_test::WriteFile;

bool LeftForm(const std::string& name) { return name.rfind(".left", 0) == 0; }

TEST(TargetFolderTest, LeftoversGoAndWhatIsHeldOrOfAnotherFormStays) {
  brelt_test::TempFolder temp;
  const fs::path folder = temp.path() / "folder";
  const fs::path outside = temp.path() / "outside";
  WriteFile(outside / "precious", "precious");
  WriteFile(folder / ".left-file", "left");
  WriteFile(folder / ".left-folder/sub/deep", "left");
  fs::create_symlink(outside, folder / ".left-folder/sub/link-out");
  WriteFile(folder / ".left-folder" / std::string(250, 'n'), "longest name");
  WriteFile(folder / ".left-folder/odd \x01\xff\n", "odd bytes");
  ASSERT_EQ(0, mkfifo((folder / ".left-folder/sub/fifo").c_str(), 0600));
  fs::create_symlink(outside, folder / ".left-link");
  ASSERT_EQ(0, mkfifo((folder / ".left-fifo").c_str(), 0600));  // removed without being opened for reading
  WriteFile(folder / "keep", "user file");
  WriteFile(folder / ".keep/.left-below", "only names directly in the folder count");

  const platform::TargetFolder target(folder);
  platform::UniqueFd held_file = target.CreateSideFile(".left-held-file");
  platform::UniqueFd held_folder = target.CreateWorkFolder(".left-held-folder");
  WriteFile(folder / ".left-held-folder/part", "being unpacked");
  EXPECT_THROW(target.CreateWorkFolder(".left-held-folder"), fs::filesystem_error);

  target.RemoveLeftovers(LeftForm);
  EXPECT_EQ((std::vector<std::string>{".keep", ".left-held-file", ".left-held-folder", "keep"}), NamesIn(folder));
  EXPECT_EQ("being unpacked", brelt_test::ReadFile(folder / ".left-held-folder/part"));
  EXPECT_EQ("precious", brelt_test::ReadFile(outside / "precious"));
  EXPECT_TRUE(fs::exists(folder / ".keep/.left-below"));

  // Once their writer lets go, a later clearing takes them too.
  held_file = platform::UniqueFd();
  held_folder = platform::UniqueFd();
  target.RemoveLeftovers(LeftForm);
  EXPECT_EQ((std::vector<std::string>{".keep", "keep"}), NamesIn(folder));
}

// In a folder that many users share (sticky, as /tmp is), what another user
// left is not ours to remove, a folder of it as little as a file: it stays,
// and every leftover of our own still goes (shown by a child that is not
// root, since root may remove anything).
TEST(TargetFolderTest, AnotherUsersLeftoversInASharedFolderStayAndOursGo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
  brelt_test::TempFolder temp;
  const fs::path folder = temp.path() / "shared";
  WriteFile(folder / ".left-other-file", "other");
  WriteFile(folder / ".left-other-closed/inner", "other");
  WriteFile(folder / ".left-other-open/inner", "other");
  fs::permissions(folder / ".left-other-closed", fs::perms::owner_all);
  fs::permissions(folder / ".left-other-open", fs::perms(0755));
  const uid_t nobody = 65534;
  for (int i = 0; i < 20; ++i) {
    const fs::path own = folder / (".left-own-" + std::to_string(i));
    WriteFile(own / "inner", "own");
    for (const fs::path& entry : {own, own / "inner"}) ASSERT_EQ(0, chown(entry.c_str(), nobody, nobody)) << entry;
  }
  fs::permissions(folder, fs::perms(01777));
  fs::permissions(temp.path(), fs::perms::others_exec, fs::perm_options::add);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0) _exit(100);
    try {
      platform::TargetFolder(folder).RemoveLeftovers(LeftForm);
    } catch (const std::exception&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(100, WEXITSTATUS(status)) << "cannot become another user";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the clearing failed";
  EXPECT_EQ((std::vector<std::string>{".left-other-closed", ".left-other-file", ".left-other-open"}), NamesIn(folder));
  EXPECT_EQ("other", brelt_test::ReadFile(folder / ".left-other-closed/inner"));
  EXPECT_EQ("other", brelt_test::ReadFile(folder / ".left-other-open/inner"));
}

// A writer whose files are not locked one by one holds their folder; the
// clearing leaves all of it, and does not wait, until the hold goes.
TEST(TargetFolderTest, AHeldFolderIsLeftForALaterClearing) {
  brelt_test::TempFolder temp;
  const fs::path folder = temp.path() / "folder";
  WriteFile(folder / ".left-file", "left or being written");
  const platform::TargetFolder target(folder);
  {
    const platform::UniqueFd hold = target.HoldAgainstClearing();
    platform::TargetFolder(folder).RemoveLeftovers(LeftForm);
    EXPECT_EQ((std::vector<std::string>{".left-file"}), NamesIn(folder));
  }
  target.RemoveLeftovers(LeftForm);
  EXPECT_TRUE(NamesIn(folder).empty());
}

// A killed run's work folder may hold a tree deeper than the files that may
// be open at once (an unpacked archive): it goes all the same.
TEST(TargetFolderTest, ALeftoverDeeperThanTheOpenFileLimitGoes) {
  brelt_test::TempFolder temp;
  const fs::path folder = temp.path() / "folder";
  fs::create_directories(folder / ".left-deep");
  brelt_test::MakeFolderChain(folder / ".left-deep", 200, "level");
  WriteFile(folder / "keep", "user file");
  {
    const brelt_test::OpenFileLimit limit(60);
    platform::TargetFolder(folder).RemoveLeftovers(LeftForm);
  }
  EXPECT_EQ((std::vector<std::string>{"keep"}), NamesIn(folder));
}

}  // namespace
