// The file helpers on a disk that is really full (a small tmpfs): a file or
// folder cannot be made, a write goes through in part. What stood there
// before stays whole, nothing half is left, and once space is free again the
// same calls work. The tests skip where no disk may be mounted.
#include <gtest/gtest.h>

#include <functional>

#include "platform/file_replace.h"
#include "platform/regular_file.h"
#include "platform/work_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::SmallDisk;

// How the disk is full when the call comes: with no file left to make, or
// with room for a file but only for some of the bytes.
struct Fullness {
  const char* what;
  std::function<void(SmallDisk&)> make;
};

const Fullness kFullnesses[] = {
    {"no file or byte left", [](SmallDisk& disk) { disk.Fill(); }},
    {"a few bytes left", [](SmallDisk& disk) {
       disk.Fill();
       disk.Free();
       // A filler that leaves 4 KiB: less than the 8 KiB written below.
       brelt_test::WriteFile(disk.path() / ".filler/bytes", std::string(disk.FreeBytes() - 4096, 'f'));
     }},
};

const std::string kNewBytes(8192, 'n');

TEST(FullDisk, AReplacedFileStaysOldAndWholeAndTheNextReplacementWorks) {
  for (const Fullness& fullness : kFullnesses) {
    SCOPED_TRACE(fullness.what);
    SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path file = disk.path() / "saved.json";
    brelt_test::WriteFile(file, "{\"old\": true}");
    fullness.make(disk);

    EXPECT_THROW(ReplaceFileWithBytes(kNewBytes, file), fs::filesystem_error);
    EXPECT_EQ("{\"old\": true}", ReadFile(file));
    EXPECT_EQ((std::vector<std::string>{".filler", "saved.json"}), brelt_test::NamesIn(disk.path()));

    disk.Free();
    ReplaceFileWithBytes(kNewBytes, file);
    EXPECT_EQ(kNewBytes, ReadFile(file));
    EXPECT_EQ((std::vector<std::string>{"saved.json"}), brelt_test::NamesIn(disk.path()));
  }
}

// A log entry that the disk takes only in part is cut off again: the log
// holds whole entries only, and the entry after it starts on its own line.
TEST(FullDisk, AnAppendThatDoesNotFitLeavesOnlyWholeEntries) {
  for (const Fullness& fullness : kFullnesses) {
    SCOPED_TRACE(fullness.what);
    SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path log = disk.path() / "console.log";
    AppendToRegularFile(log, "first entry\n");
    fullness.make(disk);

    EXPECT_THROW(AppendToRegularFile(log, kNewBytes), fs::filesystem_error);
    // Compared by size first: a torn entry is thousands of bytes to print.
    EXPECT_EQ(12u, fs::file_size(log)) << "the part that fitted stays";

    disk.Free();
    AppendToRegularFile(log, "next entry\n");
    EXPECT_EQ(23u, fs::file_size(log));
    if (fs::file_size(log) == 23u) {
      EXPECT_EQ("first entry\nnext entry\n", ReadFile(log));
    }
  }
}

// A work folder that cannot be made is reported; nothing of it is left to
// be taken for another's, and the next one is made.
TEST(FullDisk, AWorkFolderThatCannotBeMadeLeavesNothing) {
  SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  fs::create_directories(disk.path() / "temp_cache");
  disk.Fill();
  EXPECT_THROW(WorkFolder(disk.path() / "temp_cache/upload-1", "upload-"), fs::filesystem_error);
  EXPECT_TRUE(brelt_test::NamesIn(disk.path() / "temp_cache").empty());

  disk.Free();
  const WorkFolder folder(disk.path() / "temp_cache/upload-2", "upload-");
  EXPECT_EQ(std::vector<std::string>{"upload-2"}, brelt_test::NamesIn(disk.path() / "temp_cache"));
}

}  // namespace
}  // namespace platform
