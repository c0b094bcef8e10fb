// Clearing what interrupted runs left in a folder: files and whole folders of
// the given form go, links without what they name; what is held locked
// (a side file or a work folder being written) and everything of another
// form stay.
#include "platform/target_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
