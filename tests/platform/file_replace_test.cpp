// Replacing an installed file: the copy takes the destination's place in one
// step, keeps the replaced file's mode, and a failure leaves all as it was.
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public ::testing::Test {
 protected:
  void Write(const fs::path& file, const std::string& bytes) { brelt_test::WriteFile(file.string(), bytes); }
  std::string Read(const fs::path& file) { return brelt_test::ReadFile(file.string()); }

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
  EXPECT_THROW(platform::ReplaceFileWithCopy(folder_ / "not-a-file", folder_ / "installed"), fs::filesystem_error);
  EXPECT_THROW(platform::ReplaceFileWithCopy(folder_ / "missing", folder_ / "installed"), fs::filesystem_error);
  EXPECT_EQ(Read(folder_ / "installed"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

}  // namespace
