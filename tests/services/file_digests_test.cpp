// Digesting many files at once: each digest in its file's place, also when
// the system lets the process start few more threads, or none.
#include "services/file_digests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/md5.h"
#include "tests/support/temp_folder.h"
#include "tests/support/thread_limit.h"

namespace {

namespace fs = std::filesystem;

// The threads there are make every digest: a pool that could not start all
// its threads neither failed nor ended the process (a started thread was
// dropped unjoined, which aborts).
TEST(FileDigests, EveryDigestIsMadeWithTheThreadsTheSystemAllows) {
  brelt_test::TempFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  std::vector<std::string> paths;
  for (int i = 0; i < 64; ++i) {
    paths.push_back(folder / ("file-" + std::to_string(i)));
    brelt_test::WriteFile(paths.back(), std::string(static_cast<size_t>(i) * 1000, static_cast<char>('a' + i % 26)));
  }
  std::vector<std::string> expected;  // in the order of `paths`, one file at a time
  for (const std::string& path : paths) expected.push_back(Md5HexOfFile(path));
  EXPECT_EQ(expected, Md5HexOfFiles(paths));
  for (unsigned threads : {1u, 2u, 3u}) {
    std::string why_not;
    const std::optional<int> code = brelt_test::RunWithThreadLimit(
        threads,
        [&] {
          try {
            return Md5HexOfFiles(paths) == expected ? 0 : 1;
          } catch (const std::exception&) {
            return 2;
          }
        },
        why_not);
    if (!code) GTEST_SKIP() << why_not;
    EXPECT_EQ(0, *code) << threads << " threads in all (1: other digests, 2: an exception, 134: aborted)";
  }
}

}  // namespace
