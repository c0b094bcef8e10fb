// Opening files for reading only when they are regular files: what is refused
// and why, and that an opened file reads blocking as usual.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "tests/support/mid_read_hold.h"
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

// Bytes that differ from one `seed` to another at every place.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + seed) & 0xff);
  return bytes;
}

// The size and a hash of some bytes, short enough for a failure message.
std::string Digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// A file that another program writes between the open and the end of the
// read is not taken as read: the read stops one byte past the size at the
// open, however far the file grows, and says that the file did not stand
// still. The file's times lie in the past, so that a rewrite of the same
// size shows in its modification time whatever the clock's grain.
TEST(RegularFile, AReadAcrossAWriteSaysTheFileDidNotStandStill) {
  brelt_test::TempFolder temp;
  const fs::path file = temp / "list.json";
  const std::string bytes = Pattern(100000, 1);
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"nothing", [] {}},
      {"grown", [&] { brelt_test::WriteFile(file, bytes + Pattern(1 << 20, 2)); }},
      {"cut", [&] { brelt_test::WriteFile(file, bytes.substr(0, 10)); }},
      {"rewritten", [&] { brelt_test::WriteFile(file, Pattern(bytes.size(), 3)); }},
  };
  for (const Case& c : cases) {
    brelt_test::WriteFile(file, bytes);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), past, 0));
    const RegularFile opened = OpenRegularFile(file);
    ASSERT_TRUE(opened.descriptor);
    c.change();
    size_t consumed = 0;
    const bool still = ReadWhileStill(opened, file, [&](const char*, size_t count) { consumed += count; });
    EXPECT_EQ(still, std::string(c.name) == "nothing") << c.name;
    EXPECT_LE(consumed, bytes.size() + 1) << c.name;
  }
}

// Another program rewrites a file in place while it is read or copied (the
// reader stopped in the middle of it): the read answers the file as it
// stood at one moment, never half old and half new bytes, and the copy is
// refused and removed rather than made of both.
TEST(RegularFile, AFileRewrittenInTheMiddleOfAReadIsNeverAnsweredHalfOldHalfNew) {
  brelt_test::TempFolder temp;
  const fs::path file = temp / "scene.json";
  const std::string old_bytes = Pattern(32 << 20, 4);
  const std::string new_bytes = Pattern((32 << 20) + 7, 5);
  const auto rewrite = [&] { brelt_test::WriteFile(file, new_bytes); };

  brelt_test::WriteFile(file, old_bytes);
  const std::optional<std::string> read = brelt_test::ReadAcrossAChange(
      file,
      [&] {
        const std::optional<std::string> bytes = ReadRegularFile(file);
        return bytes ? Digest(*bytes) : std::string("refused");
      },
      rewrite);
  ASSERT_TRUE(read) << "the reader was never stopped in the middle of the file";
  EXPECT_EQ(Digest(new_bytes), *read);

  brelt_test::WriteFile(file, old_bytes);
  const fs::path copy = temp / "copy.json";
  const std::optional<std::string> copied = brelt_test::ReadAcrossAChange(
      file,
      [&] {
        try {
          CopyRegularFile(file, copy);
          return "copied " + Digest(brelt_test::ReadFile(copy));
        } catch (const fs::filesystem_error& error) {
          return std::string(fs::exists(fs::symlink_status(copy)) ? "left: " : "refused: ") + error.what();
        }
      },
      rewrite);
  ASSERT_TRUE(copied) << "the copier was never stopped in the middle of the file";
  EXPECT_EQ(0u, copied->rfind("refused: ", 0)) << *copied;
  EXPECT_NE(std::string::npos, copied->find("the file changes while it is copied")) << *copied;
}

}  // namespace
}  // namespace platform
