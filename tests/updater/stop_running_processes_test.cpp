// Waiting for brelt and terminating the desktop product, on real processes
// below the test's own folder.
#include "updater/stop_running_processes.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <iostream>
#include <thread>

#include "platform/process_walk.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using namespace brelt_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Standard output goes to a file for the life of the scope, so that another
// thread can follow what was printed while the call runs.
class StandardOutputToFile {
 public:
  explicit StandardOutputToFile(const fs::path& file) {
    std::cout.flush();
    saved_ = dup(STDOUT_FILENO);
    const int opened = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(opened, STDOUT_FILENO);
    close(opened);
  }
  ~StandardOutputToFile() {
    std::cout.flush();
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StandardOutputToFile(const StandardOutputToFile&) = delete;
  StandardOutputToFile& operator=(const StandardOutputToFile&) = delete;

 private:
  int saved_ = -1;
};

class StopRunningProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv(platform::kProcessWalkFolderVariable, folder_.c_str(), 1); }
  void TearDown() override { unsetenv(platform::kProcessWalkFolderVariable); }

  // Starts a copy of a stand-in under the given name below the test folder,
  // and waits until it runs that program.
  pid_t Start(const fs::path& standin, const fs::path& relative, std::vector<std::string> arguments = {}) {
    const fs::path program = folder_ / relative;
    if (!fs::exists(program)) {
      fs::create_directories(program.parent_path());
      brelt_test::CopyFile(standin.string(), program.string());
    }
    ChildOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    const pid_t child = children_.emplace_back(options).pid();
    std::error_code error;
    EXPECT_TRUE(WaitUntil([&] {
      return fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == program;
    }, 30s));
    return child;
  }

  brelt_test::TempFolder temp_;
  const fs::path folder_{temp_.path().string()};
  std::vector<ChildProgram> children_;
};

TEST_F(StopRunningProcessesTest, NothingRunningReturnsAtOnceSilently) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(updater::StopRunningProcesses());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(StopRunningProcessesTest, WaitsForEveryBreltAndTerminatesEveryProduct) {
  const fs::path release = folder_ / "release";
  std::vector<pid_t> brelts;
  for (int i = 0; i < 3; ++i) brelts.push_back(Start(BRELT_STANDIN_BRELT, "root/brelt/brelt", {release.string()}));
  const pid_t product = Start(BRELT_STANDIN_TARVICK3D, "root/Tarvick3D");
  // Other capitalisation is another program.
  const pid_t other_brelt = Start(BRELT_STANDIN_BRELT, "other/Brelt");
  const pid_t other_product = Start(BRELT_STANDIN_TARVICK3D, "other/tarvick3d");

  // The brelts are let go once the walk waits for the first of them (it has
  // seen them all by then), however slow the machine: let go before the walk,
  // they would end unseen.
  const fs::path output_file = folder_ / "output";
  brelt_test::WriteFile(output_file, "");
  std::thread releaser([&] {
    WaitUntil([&] { return ReadFile(output_file).find("Wait brelt quit...") != std::string::npos; }, 60s);
    std::this_thread::sleep_for(300ms);
    brelt_test::WriteFile(release.string(), "");
  });
  const auto started = std::chrono::steady_clock::now();
  bool stopped = false;
  {
    const StandardOutputToFile redirected(output_file);
    stopped = updater::StopRunningProcesses();
  }
  const auto took = std::chrono::steady_clock::now() - started;
  releaser.join();
  const std::string output = ReadFile(output_file);

  EXPECT_TRUE(stopped);
  EXPECT_EQ(output, "Wait brelt quit...\nWait brelt quit...\nWait brelt quit...\n");
  EXPECT_GE(took, 300ms);
  for (pid_t brelt : brelts) EXPECT_TRUE(HasExited(brelt)) << "every brelt has ended on return";
  int status = 0;
  EXPECT_TRUE(HasExited(product, &status));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(HasExited(other_brelt));
  EXPECT_FALSE(HasExited(other_product));
}

// The walk may wait long for a brelt. A product seen in its snapshot may end
// meanwhile and its id pass to another program (ids are reused, the sooner
// the smaller the system's largest id): that program is not terminated.
TEST_F(StopRunningProcessesTest, AnIdThatPassedToAnotherProgramDuringAWaitIsNotTerminated) {
  const char* const last_id = "/proc/sys/kernel/ns_last_pid";
  if (geteuid() != 0 || access(last_id, W_OK) != 0) GTEST_SKIP() << "the id of a new process cannot be chosen here";
  const fs::path release = folder_ / "release";
  const pid_t brelt = Start(BRELT_STANDIN_BRELT, "root/brelt/brelt", {release.string()});
  const pid_t product = Start(BRELT_STANDIN_TARVICK3D, "root/Tarvick3D");
  if (product < brelt) GTEST_SKIP() << "the ids wrapped around between the two starts";

  const fs::path output_file = folder_ / "output";
  brelt_test::WriteFile(output_file, "");
  std::future<bool> walk;
  // However the test ends, the brelt is let go, so that the walk ends too.
  struct Release {
    fs::path file;
    ~Release() { brelt_test::WriteFile(file.string(), ""); }
  } const release_at_end{release};
  {
    const StandardOutputToFile redirected(output_file);
    walk = std::async(std::launch::async, [] { return updater::StopRunningProcesses(); });
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(output_file) == "Wait brelt quit...\n"; }, 30s));
  }
  // The product ends while the walk waits, and its id goes to another program.
  children_.back().Stop();
  std::optional<ChildProgram> other;
  for (int attempt = 0; attempt < 1000 && !other; ++attempt) {
    brelt_test::WriteFile(last_id, std::to_string(product - 1));
    ChildOptions options("/bin/sleep");
    options.arguments = {"60"};
    ChildProgram started(options);
    if (started.pid() == product) other = std::move(started);
  }
  ASSERT_TRUE(other) << "no new process got the product's id";
  brelt_test::WriteFile(release.string(), "");

  ASSERT_EQ(walk.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(walk.get());
  EXPECT_TRUE(HasExited(brelt));
  EXPECT_FALSE(other->HasExited()) << "the program that took the product's id was terminated";
}

TEST_F(StopRunningProcessesTest, ProcessOfAnotherUserIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a walk as another user";
  // A brelt of root that never ends by itself, and a walk as the user nobody:
  // the walk must pass it over instead of waiting for it.
  Start(BRELT_STANDIN_BRELT, "root/brelt/brelt");
  const pid_t walker = fork();
  ASSERT_GE(walker, 0);
  if (walker == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    _exit(updater::StopRunningProcesses() ? 0 : 1);
  }
  const auto status = WaitForExit(walker, 20s);
  ASSERT_TRUE(status) << "the walk waited for a process it may not open";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
