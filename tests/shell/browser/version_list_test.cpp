// The download address of each release channel, and the list of a folder as
// the writer puts it down (the digests themselves are checked against md5sum
// in the end-to-end tests).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/browser/version_list.h"
#include "tests/support/fifo_swap.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(DownloadAddress, ChannelPaths) {
  const std::string server = "http://127.0.0.1:8";
  EXPECT_EQ(DownloadAddress(server, "user"), server + "/sites/default/files/tarvick/latest");
  EXPECT_EQ(DownloadAddress(server, "dev"), server + "/sites/default/files/tarvick/devlatest");
  EXPECT_EQ(DownloadAddress(server, "Dev"), server);
  EXPECT_EQ(DownloadAddress(server, ""), server);
}

TEST(GenerateVersionList, WritesKeysRelativeToTheFolder) {
  brelt_test::TempFolder temp;
  brelt_test::WriteFile(temp.path() / "tree/b.txt", "b");
  brelt_test::WriteFile(temp.path() / "tree/a/x.y/c.png", "c");
  const std::filesystem::path out = temp / "version.list";
  ASSERT_TRUE(GenerateVersionList(temp / "tree", out, "http://s/sites/default/files/tarvick/latest"));
  EXPECT_EQ(brelt_test::ReadFile(out.string()),
            "{\n"
            "    \"file\":\n"
            "    {\n"
            "        \"a\\/x.y\\/c.png\": \"4a8a08f09d37b73795649038408b5f33\",\n"
            "        \"b.txt\": \"92eb5ffee6ae2fec3ad71c777531578f\"\n"
            "    },\n"
            "    \"downloadurl\": \"http:\\/\\/s\\/sites\\/default\\/files\\/tarvick\\/latest\"\n"
            "}\n");
}

TEST(GenerateVersionList, EmptyFolderAndMissingFolder) {
  brelt_test::TempFolder temp;
  std::filesystem::create_directories(temp / "empty");
  const std::filesystem::path out = temp / "version.list";
  ASSERT_TRUE(GenerateVersionList(temp / "empty", out, "u"));
  EXPECT_EQ(brelt_test::ReadFile(out.string()), "{\n    \"file\": \"\",\n    \"downloadurl\": \"u\"\n}\n");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(GenerateVersionList(temp / "missing", temp / "other.list", "u"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), temp / "missing" + " not exist or not directory!\n");
  EXPECT_FALSE(std::filesystem::exists(temp / "other.list"));
}

TEST(GenerateVersionList, UnreadableFileFailsTheRun) {
  brelt_test::TempFolder temp;
  brelt_test::WriteFile(temp.path() / "tree/ok.txt", "ok");
  std::filesystem::create_symlink(temp / "nowhere", temp / "tree/broken");
  const std::filesystem::path out = temp / "version.list";
  EXPECT_FALSE(GenerateVersionList(temp / "tree", out, "u"));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace

namespace {

// Every legal name is one member, whatever it holds: "|", dots and a name
// that is also the start of another.
TEST(GenerateVersionList, EveryNameIsOneMember) {
  brelt_test::TempFolder temp;
  for (const char* name : {"p", "p|q", "|lead", "pipe|name", "a.b"}) {
    brelt_test::WriteFile(temp.path() / "tree" / name, "x");
  }
  const std::filesystem::path out = temp / "version.list";
  ASSERT_TRUE(GenerateVersionList(temp / "tree", out, "u"));
  const std::string digest = "9dd4e461268c8034f5c8564e155c67a6";
  EXPECT_EQ(brelt_test::ReadFile(out.string()),
            "{\n    \"file\":\n    {\n"
            "        \"a.b\": \"" + digest + "\",\n"
            "        \"p\": \"" + digest + "\",\n"
            "        \"pipe|name\": \"" + digest + "\",\n"
            "        \"p|q\": \"" + digest + "\",\n"
            "        \"|lead\": \"" + digest + "\"\n"
            "    },\n    \"downloadurl\": \"u\"\n}\n");
}

// Only regular files are opened: a FIFO, a link to a device, to the root
// folder or to a file outside are reported and left out, and the run ends;
// a link to a file inside the folder is listed under its own name.
TEST(GenerateVersionList, OnlyRegularFilesInsideTheFolderAreListed) {
  brelt_test::TempFolder temp;
  const std::filesystem::path tree = temp / "tree";
  brelt_test::WriteFile((tree / "real.txt").string(), "x");
  brelt_test::WriteFile(temp.path() / "outside.txt", "secret");
  ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", tree / "zero");
  std::filesystem::create_symlink("/", tree / "root");
  std::filesystem::create_symlink(temp / "outside.txt", tree / "outside");
  std::filesystem::create_symlink("real.txt", tree / "alias");
  const std::filesystem::path out = temp / "version.list";

  testing::internal::CaptureStdout();
  ASSERT_TRUE(GenerateVersionList(tree, out, "u"));
  const std::string printed = testing::internal::GetCapturedStdout();
  for (const char* name : {"fifo", "zero", "root", "outside"}) {
    EXPECT_NE(printed.find((tree / name).string() + " is not a regular file inside the folder, left out!\n"),
              std::string::npos)
        << name;
  }
  const std::string digest = "9dd4e461268c8034f5c8564e155c67a6";
  EXPECT_EQ(brelt_test::ReadFile(out.string()), "{\n    \"file\":\n    {\n"
                                                "        \"alias\": \"" + digest + "\",\n"
                                                "        \"real.txt\": \"" + digest + "\"\n"
                                                "    },\n    \"downloadurl\": \"u\"\n}\n");
}

}  // namespace

namespace {

// A disk that fills up while the list is written (a file-size limit in a
// child here) keeps the earlier list whole and fails the run.
TEST(GenerateVersionList, AWriteCutShortByAFullDiskKeepsTheOldList) {
  brelt_test::TempFolder temp;
  for (int i = 0; i < 20; ++i) brelt_test::WriteFile(temp.path() / "tree" / ("file-" + std::to_string(i)), "x");
  const std::filesystem::path out = temp / "version.list";
  const std::string old = "{\n    \"file\": \"\",\n    \"downloadurl\": \"the earlier list\"\n}\n";
  brelt_test::WriteFile(out.string(), old);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const brelt_test::FileSizeLimit full_disk(200);
    _exit(GenerateVersionList(temp / "tree", out, "u") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the run reports its failure";
  EXPECT_EQ(brelt_test::ReadFile(out.string()), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 2)
      << "no side file stays beside the list";
}

}  // namespace

namespace {

// A FIFO put in a file's place after the folder was walked must not stall
// the run: each run ends, listing the file or leaving it out.
TEST(GenerateVersionList, AFifoSwappedInAtAnyMomentNeverStallsTheRun) {
  brelt_test::TempFolder temp;
  const std::filesystem::path tree = temp / "tree";
  std::filesystem::create_directories(tree);
  const std::filesystem::path out = temp / "version.list";
  EXPECT_TRUE(brelt_test::ReadsEndWhileAFifoIsSwappedIn(tree / "swapped.bin", "bytes", [&] {
    testing::internal::CaptureStdout();
    GenerateVersionList(tree, out, "u");
    testing::internal::GetCapturedStdout();
  }));
}

}  // namespace
