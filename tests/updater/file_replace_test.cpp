// Replacing the staged files of an update beside their targets. A replaced
// file is a new file that keeps the old mode, a failure leaves all as it was,
// and no side file stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include "services/md5.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "updater/staged_install.h"

namespace {

namespace fs = std::filesystem;
using updater::StageResult;

class FileReplaceTest : public ::testing::Test {
 protected:
  void Write(const fs::path& file, const std::string& bytes) { brelt_test::WriteFile(file.string(), bytes); }
  std::string Read(const fs::path& file) { return brelt_test::ReadFile(file.string()); }

  updater::StageRequest Request(const std::string& name, const std::string& bytes) {
    Write(download_ / name, bytes);
    return {download_ / name, root_ / name, Md5Hex(bytes)};
  }

  brelt_test::TempFolder temp_;
  const fs::path folder_{temp_.path().string()};
  const fs::path download_ = folder_ / "download";
  const fs::path root_ = folder_ / "root";
};

TEST_F(FileReplaceTest, StagedFilesAreInstalledWithTheirModesAndDigestsChecked) {
  Write(root_ / "program", "old bytes");
  fs::permissions(root_ / "program", fs::perms(0750));
  fs::create_hard_link(root_ / "program", folder_ / "old-link");
  Write(root_ / "kept", "old kept");
  const std::string long_name = std::string(240, 'n') + ".txt";  // with any longer side name it would not fit
  std::vector<updater::StageRequest> requests = {
      Request("program", "new bytes"), Request("sub/deeper/new", "fresh"), Request(long_name, "long"),
      {download_ / "missing", root_ / "missing", Md5Hex("")}, Request("kept", "a cut download")};
  fs::permissions(download_ / "sub/deeper/new", fs::perms(0700));
  requests.back().digest = Md5Hex("the whole download");

  updater::StagedInstall staged(root_, {});
  EXPECT_EQ(staged.Stage(requests), (std::vector<StageResult>{StageResult::kStaged, StageResult::kStaged,
                                                               StageResult::kStaged, StageResult::kMissing,
                                                               StageResult::kDigestDiffers}));
  EXPECT_EQ(Read(root_ / "program"), "old bytes") << "nothing takes its place before Install";
  staged.Install();

  EXPECT_EQ(Read(root_ / "program"), "new bytes");
  EXPECT_EQ(fs::status(root_ / "program").permissions(), fs::perms(0750)) << "a replaced file keeps its mode";
  EXPECT_EQ(Read(folder_ / "old-link"), "old bytes");
  EXPECT_EQ(Read(root_ / "sub/deeper/new"), "fresh");
  EXPECT_EQ(fs::status(root_ / "sub/deeper/new").permissions(), fs::perms(0700)) << "a new file takes the source's";
  EXPECT_EQ(Read(root_ / long_name), "long");
  EXPECT_EQ(Read(root_ / "kept"), "old kept");
  EXPECT_EQ(brelt_test::NamesIn(root_), (std::vector<std::string>{"kept", long_name, "program", "sub"}));
  EXPECT_EQ(brelt_test::NamesIn(root_ / "sub/deeper"), (std::vector<std::string>{"new"}));
  // The batch failed, so the download folder stays: no installed file may
  // share its data with a file there.
  EXPECT_EQ(fs::hard_link_count(root_ / "program"), 1u);
  EXPECT_EQ(fs::hard_link_count(download_ / "program"), 1u);
}

// A complete batch may take the downloaded files themselves (the download
// folder goes afterwards); run again, as after a kill before that folder was
// deleted, it installs the same files and leaves nothing beside them. A
// download on another file system is copied.
TEST_F(FileReplaceTest, CompleteBatchRunTwiceOrFromAnotherFileSystem) {
  Write(root_ / "program", "old bytes");
  fs::permissions(root_ / "program", fs::perms(0750));
  const std::vector<updater::StageRequest> requests = {Request("program", "new bytes"), Request("d/new", "fresh")};
  for (int run = 0; run < 2; ++run) {
    updater::StagedInstall staged(root_, {});
    EXPECT_EQ(staged.Stage(requests), (std::vector<StageResult>{StageResult::kStaged, StageResult::kStaged}));
    staged.Install();
    EXPECT_EQ(Read(root_ / "program"), "new bytes");
    EXPECT_EQ(fs::status(root_ / "program").permissions(), fs::perms(0750));
    EXPECT_EQ(brelt_test::NamesIn(root_), (std::vector<std::string>{"d", "program"}));
    EXPECT_EQ(brelt_test::NamesIn(root_ / "d"), (std::vector<std::string>{"new"}));
  }

  // A list may name one file twice: the later member wins, as in list order.
  Write(download_ / "first", "first");
  Write(download_ / "second", "second");
  {
    updater::StagedInstall staged(root_, {});
    staged.Stage({{download_ / "first", root_ / "twice", Md5Hex("first")},
                  {download_ / "second", root_ / "./twice", Md5Hex("second")}});
    staged.Install();
  }
  EXPECT_EQ(Read(root_ / "twice"), "second");
  EXPECT_EQ(brelt_test::NamesIn(root_), (std::vector<std::string>{"d", "program", "twice"}));

  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system at /dev/shm";
  const fs::path elsewhere = fs::path("/dev/shm") / ("brelt-update-test-" + std::to_string(getpid()));
  Write(elsewhere / "other", "from elsewhere");
  updater::StagedInstall staged(root_, {});
  EXPECT_EQ(staged.Stage({{elsewhere / "other", root_ / "other", Md5Hex("from elsewhere")}}),
            std::vector<StageResult>{StageResult::kStaged});
  staged.Install();
  EXPECT_EQ(Read(root_ / "other"), "from elsewhere");
  fs::remove_all(elsewhere);
}

// A failing member stops the whole batch before anything is installed, and
// the side copies already written go, and so do the folders being built
// beside a file in their way.
TEST_F(FileReplaceTest, FailedStagingInstallsNothingAndLeavesNoSideCopies) {
  Write(root_ / "a", "old a");
  Write(root_ / "x", "old x");
  Write(folder_ / "elsewhere", "outside");
  const std::vector<std::vector<updater::StageRequest>> batches = {
      {Request("a", "new a"), Request("x/y", "y"), {download_, root_ / "b", ""}},  // a folder is no file to install
      // and only below the installation does a file give way to a folder
      {Request("a", "new a"), Request("x/y", "y"), {download_ / "a", folder_ / "elsewhere/a", Md5Hex("new a")}},
  };
  for (const auto& requests : batches) {
    {
      updater::StagedInstall staged(root_, {});
      EXPECT_THROW(staged.Stage(requests), fs::filesystem_error);
    }
    EXPECT_EQ(Read(root_ / "a"), "old a");
    EXPECT_EQ(Read(root_ / "x"), "old x");
    EXPECT_EQ(brelt_test::NamesIn(root_), (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(Read(folder_ / "elsewhere"), "outside");
  }
}

// Side files of a killed run are found by their form and removed in every
// folder the next run writes into; the same folder reached by another path
// is cleared only once, so the run never removes its own copies.
TEST_F(FileReplaceTest, SideFilesOfAKilledRunAreRemoved) {
  Write(root_ / "sub" / ".update-00000000.tmp", "left");
  Write(root_ / "sub" / ".update-0000ffff.tmp", "left");
  Write(root_ / "sub" / ".update-0000fffg.tmp", "a file of the product");
  fs::create_directory_symlink("sub", root_ / "link");
  const std::vector<updater::StageRequest> requests = {Request("sub/a", "a"), Request("link/b", "b")};

  updater::StagedInstall staged(root_, {});
  staged.Stage(requests);
  staged.Install();

  EXPECT_EQ(brelt_test::NamesIn(root_ / "sub"), (std::vector<std::string>{".update-0000fffg.tmp", "a", "b"}));
}

// Side copies wait beside their targets until the whole batch is staged.
// Meanwhile another process may save into the same folder (a second updater,
// a brelt started after the updater looked for running ones) and clear the
// side files of killed runs there: it must leave the staged copies.
TEST_F(FileReplaceTest, StagedCopiesStayWhileAnotherProcessSavesBesideThem) {
  Write(root_ / "program", "old bytes");
  updater::StagedInstall staged(root_, {});
  ASSERT_EQ(staged.Stage({Request("program", "new bytes"), Request("added", "fresh")}),
            (std::vector<StageResult>{StageResult::kStaged, StageResult::kStaged}));

  brelt_test::ChildOptions options(BRELT_SAVE_LOOP);
  options.arguments = {(root_ / "saved.json").string(), "1"};
  options.standard_output = folder_ / "save.log";
  const std::optional<int> status = brelt_test::ChildProgram(options).WaitForExit(std::chrono::seconds(60));
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << brelt_test::ReadFile(folder_ / "save.log");

  EXPECT_NO_THROW(staged.Install());
  EXPECT_EQ(Read(root_ / "program"), "new bytes");
  EXPECT_EQ(Read(root_ / "added"), "fresh");
  EXPECT_EQ(brelt_test::NamesIn(root_), (std::vector<std::string>{"added", "program", "saved.json"}));
}

}  // namespace
