// Opening files for reading only when they are regular files: what is refused
// and why, and that an opened file reads blocking as usual.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(RegularFile, OnlyRegularFilesOpenAndNothingWaits) {
  brelt_test::TempFolder temp;
  brelt_test::WriteFile(temp / "file.txt", "bytes");
  fs::create_directories(temp / "folder");
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would wait for ever
  fs::create_symlink(temp / "fifo", temp / "link to fifo");
  fs::create_symlink(temp / "file.txt", temp / "link to file");
  struct Case {
    fs::path file;
    bool opens;
    bool not_regular;
    int error;
  } cases[] = {
      {temp / "file.txt", true, false, 0},      {temp / "link to file", true, false, 0},
      {temp / "folder", false, true, 0},        {temp / "fifo", false, true, 0},
      {temp / "link to fifo", false, true, 0},  {"/dev/zero", false, true, 0},
      {temp / "missing", false, false, ENOENT}, {temp / "file.txt/below", false, false, ENOTDIR},
  };
  for (const Case& c : cases) {
    const RegularFile opened = OpenRegularFile(c.file);
    EXPECT_EQ(static_cast<bool>(opened.descriptor), c.opens) << c.file;
    EXPECT_EQ(opened.not_regular, c.not_regular) << c.file;
    EXPECT_EQ(opened.error, c.error) << c.file;
    if (opened.descriptor) {
      EXPECT_EQ(fcntl(opened.descriptor.get(), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
      EXPECT_TRUE(S_ISREG(opened.status.st_mode));
    }
    EXPECT_EQ(ReadRegularFile(c.file), c.opens ? std::optional<std::string>("bytes") : std::nullopt) << c.file;
  }
}

// A copy is a new file with the source's bytes and mode; it never writes
// through a name that is taken (a link that leads elsewhere included), and a
// source that is not a regular file is refused without waiting.
TEST(RegularFile, ACopyIsANewFileAndNeverWritesThroughATakenName) {
  brelt_test::TempFolder temp;
  brelt_test::WriteFile(temp / "program", "bytes");
  fs::permissions(temp / "program", fs::perms::owner_all);
  CopyRegularFile(temp / "program", temp / "copy");
  EXPECT_EQ("bytes", brelt_test::ReadFile(temp / "copy"));
  EXPECT_EQ(fs::perms::owner_all, fs::status(temp / "copy").permissions());

  brelt_test::WriteFile(temp / "elsewhere", "kept");
  fs::create_symlink(temp / "elsewhere", temp / "link");
  fs::create_symlink(temp / "nowhere", temp / "dangling");
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
  const std::pair<fs::path, fs::path> refused[] = {
      {temp / "program", temp / "copy"}, {temp / "program", temp / "link"}, {temp / "program", temp / "dangling"},
      {temp / "fifo", temp / "from fifo"}, {temp / "missing", temp / "from missing"}};
  for (const auto& [source, destination] : refused) {
    EXPECT_THROW(CopyRegularFile(source, destination), fs::filesystem_error) << source << " " << destination;
  }
  EXPECT_EQ("kept", brelt_test::ReadFile(temp / "elsewhere"));
  EXPECT_FALSE(fs::exists(temp / "nowhere"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "from fifo")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "from missing")));
}

}  // namespace
}  // namespace platform
