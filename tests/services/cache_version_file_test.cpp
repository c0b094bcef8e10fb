// "cacheversion.ini": keys are added with a fresh UUID after the keys already
// there, keys of others stay, and a file that is not INI or cannot be opened
// is told apart from one that lacks the key.
#include "services/cache_version_file.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <regex>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

const std::string kUuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

TEST(CacheVersionFile, KeysAreAddedOnceEachAfterThoseThere) {
  brelt_test::TempFolder folder;
  const fs::path file = folder.path() / kCacheVersionFileName;
  EXPECT_EQ(CacheVersionKey::kMissing, FindCacheVersionKey(file, "tkRoomCache"));
  EXPECT_FALSE(fs::exists(file));  // looking writes nothing
  EXPECT_EQ(CacheVersionKey::kAdded, EnsureCacheVersionKey(file, "tkRoomCache"));
  EXPECT_TRUE(std::regex_match(ReadFile(file), std::regex("tkRoomCache=" + kUuid + "\n"))) << ReadFile(file);
  EXPECT_EQ(CacheVersionKey::kPresent, EnsureCacheVersionKey(file, "tkRoomCache"));
  EXPECT_EQ(CacheVersionKey::kPresent, FindCacheVersionKey(file, "tkRoomCache"));
  EXPECT_EQ(CacheVersionKey::kMissing, FindCacheVersionKey(file, "tkTextureCache"));
  EXPECT_EQ(CacheVersionKey::kAdded, EnsureCacheVersionKey(file, "tkTextureCache"));
  const std::string text = ReadFile(file);
  EXPECT_TRUE(std::regex_match(text, std::regex("tkRoomCache=" + kUuid + "\ntkTextureCache=" + kUuid + "\n")))
      << text;
  EXPECT_NE(text.substr(12, 36), text.substr(12 + 37 + 15, 36));  // a UUID of its own per key
}

TEST(CacheVersionFile, KeysAndSectionsOfOthersStay) {
  brelt_test::TempFolder folder;
  const fs::path file = folder.path() / kCacheVersionFileName;
  WriteFile(file, "; a comment\r\nmine = 1\r\n[section]\r\ninner=2\r\n");
  EXPECT_EQ(CacheVersionKey::kAdded, EnsureCacheVersionKey(file, "tkRoomCache"));
  EXPECT_TRUE(std::regex_match(ReadFile(file),
                               std::regex("mine=1\ntkRoomCache=" + kUuid + "\n\\[section\\]\ninner=2\n")))
      << ReadFile(file);
}

TEST(CacheVersionFile, AFileTheReaderRejectsThrowsAndStaysAsItWas) {
  brelt_test::TempFolder folder;
  const fs::path file = folder.path() / kCacheVersionFileName;
  for (const std::string bad : {"no equals sign\n", "a=1\na=2\n"}) {
    WriteFile(file, bad);
    try {
      EnsureCacheVersionKey(file, "tkRoomCache");
      ADD_FAILURE() << bad;
    } catch (const boost::property_tree::ini_parser_error& error) {
      EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(bad, ReadFile(file));
  }
}

TEST(CacheVersionFile, AFileThatCannotBeOpenedIsUnreadable) {
  brelt_test::TempFolder folder;
  fs::create_directories(folder.path() / "as folder" / kCacheVersionFileName);
  EXPECT_EQ(CacheVersionKey::kUnreadable,
            EnsureCacheVersionKey(folder.path() / "as folder" / kCacheVersionFileName, "tkRoomCache"));
  // A FIFO without a writer: opening it to read would wait for ever.
  const fs::path fifo = folder.path() / "as fifo" / kCacheVersionFileName;
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(CacheVersionKey::kUnreadable, EnsureCacheVersionKey(fifo, "tkRoomCache"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  if (geteuid() != 0) {  // root reads every file
    const fs::path locked = folder.path() / kCacheVersionFileName;
    WriteFile(locked, "x=1\n");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(CacheVersionKey::kUnreadable, EnsureCacheVersionKey(locked, "tkRoomCache"));
  }
}

// A disk that fills up while the file is rewritten (a file-size limit here)
// keeps the file as it was, instead of leaving a cut line that the reader
// rejects at every later call.
TEST(CacheVersionFile, AWriteCutShortByAFullDiskKeepsTheOldFile) {
  brelt_test::TempFolder folder;
  const fs::path file = folder.path() / kCacheVersionFileName;
  const std::string old = "mine=1\n[section]\ninner=2\n";
  WriteFile(file, old);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const brelt_test::FileSizeLimit full_disk(9);
    EnsureCacheVersionKey(file, "tkRoomCache");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_EQ(old, ReadFile(file));
  EXPECT_EQ(CacheVersionKey::kAdded, EnsureCacheVersionKey(file, "tkRoomCache"));
  EXPECT_TRUE(std::regex_match(ReadFile(file),
                               std::regex("mine=1\ntkRoomCache=" + kUuid + "\n\\[section\\]\ninner=2\n")))
      << ReadFile(file);
}

}  // namespace
