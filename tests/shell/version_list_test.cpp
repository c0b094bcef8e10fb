// The download address of each release channel, and the list of a folder as
// the writer puts it down (the digests themselves are checked against md5sum
// in the end-to-end tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/browser/version_list.h"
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
