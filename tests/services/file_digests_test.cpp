// The digests of many files come back in order on a pool of threads, also
// when the process may not start as many threads as the machine has cores.
#include "services/file_digests.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/md5.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;

// The threads that the user runs now, as the kernel counts them against the
// user's process limit.
rlim_t ThreadsOfUser(uid_t user) {
  rlim_t threads = 0;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // "self" is one of them again
    std::ifstream status(process.path() / "status");
    std::string line;
    bool owned = false;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) == 0) owned = std::stoul(line.substr(4)) == user;
      if (owned && line.rfind("Threads:", 0) == 0) threads += std::stoul(line.substr(8));
    }
  }
  return threads;
}

class FileDigestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(folder_.path(), fs::perms::all);  // readable by the other user below
    for (int i = 0; i < 40; ++i) {
      const fs::path file = folder_ / ("file" + std::to_string(i));
      std::ofstream(file) << std::string(static_cast<size_t>(i) * 1000, static_cast<char>('a' + i % 26));
      paths_.push_back(file.string());
    }
  }

  std::vector<std::string> Expected() const {
    std::vector<std::string> digests;
    for (const std::string& path : paths_) digests.push_back(Md5HexOfFile(path));
    return digests;
  }

  brelt_test::TempFolder folder_;
  std::vector<std::string> paths_;
};

TEST_F(FileDigestsTest, EveryFileGetsItsDigestInOrder) { EXPECT_EQ(Md5HexOfFiles(paths_), Expected()); }

// A machine at its limit of processes lets a pool start fewer threads than it
// asks for, or none: the threads that did start and the calling thread digest
// every file. (A pool that could start only some used to end the process.)
TEST_F(FileDigestsTest, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "a process limit that holds needs another user to switch to";
  const std::vector<std::string> expected = Expected();
  // The limit lets the child run with no thread of its own, or with one.
  for (const rlim_t more_threads : {rlim_t{0}, rlim_t{1}}) {
    SCOPED_TRACE("threads that may start: " + std::to_string(more_threads));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(2);
      const rlim_t limit = ThreadsOfUser(kNobody) + more_threads;
      const rlimit threads{limit, limit};
      if (setrlimit(RLIMIT_NPROC, &threads) != 0) _exit(3);
      try {
        _exit(Md5HexOfFiles(paths_) == expected ? 0 : 4);
      } catch (...) {
        _exit(5);
      }
    }
    int status = 0;
    ASSERT_TRUE(brelt_test::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 30s));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
