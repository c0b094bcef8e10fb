// The real update program in a temporary installation tree, with stand-ins
// for brelt and the desktop product as real processes: its console texts,
// what it copies, deletes and records, and which processes it waits for,
// terminates and starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/message_box_log.h"
#include "platform/process_walk.h"
#include "services/md5.h"
#include "tests/support/child_program.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

using namespace brelt_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kPrompt[] = "please enter any key to quit...";
const char kOldVersionList[] =
    R"({"file": {"keep.txt": "k", "a.txt": "old-a", "sub/b.bin": "old-b"}, "downloadurl": "http://h/x"})";

// The version list that the writer produces for these entries, given as they
// stand in the file (already escaped).
std::string VersionListText(const std::vector<std::pair<std::string, std::string>>& entries) {
  if (entries.empty()) return "{\n    \"file\": \"\"\n}\n";
  std::string text = "{\n    \"file\":\n    {\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += "        \"" + entries[i].first + "\": \"" + entries[i].second + "\"";
    text += i + 1 < entries.size() ? ",\n" : "\n";
  }
  return text + "    }\n}\n";
}

const std::vector<std::pair<std::string, std::string>> kOldEntries = {
    {"keep.txt", "k"}, {"a.txt", "old-a"}, {"sub\\/b.bin", "old-b"}};

struct ProductStart {
  pid_t pid = 0;
  pid_t process_group = 0;
  std::string working_folder;
};

struct UpdateRun {
  std::optional<int> status;  // empty when the program did not end in time
  std::string output;
  std::string errors;
};

class UpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program_folder_);
    brelt_test::CopyFile((fs::path(BRELT_PROGRAM_DIR) / "update").string(), (program_folder_ / "update").string());
    brelt_test::CopyFile(BRELT_STANDIN_TARVICK3D, (root_ / "Tarvick3D").string());
  }

  // Every product that the updater started is ours to stop.
  void TearDown() override {
    for (const ProductStart& start : ProductStarts()) {
      if (std::find(children_.begin(), children_.end(), start.pid) == children_.end()) {
        kill(start.pid, SIGKILL);
      }
    }
  }

  std::vector<std::string> UsualOptions() const {
    return {"--file=" + list_file_.string(), "--dir", download_.string()};
  }

  // An update whose output goes to a file other than the usual one also has
  // its error output there.
  pid_t StartUpdate(const std::vector<std::string>& arguments, const fs::path& output = {}) {
    return StartProgram(program_folder_ / "update", arguments, output);
  }

  // The update program, or a program that starts it, with the test's seams.
  pid_t StartProgram(const fs::path& program, const std::vector<std::string>& arguments,
                     const fs::path& output = {}, const std::vector<int>& handed_down = {}) {
    ChildOptions options;
    options.program = program;
    options.arguments = arguments;
    options.handed_down = handed_down;
    options.environment = {std::string(platform::kProcessWalkFolderVariable) + "=" + folder_.string(),
                           std::string(platform::kMessageBoxLogVariable) + "=" + box_log_.string()};
    options.standard_output = output.empty() ? output_ : output;
    if (output.empty()) options.standard_error = errors_;
    return guards_.emplace_back(options).pid();
  }

  UpdateRun Finish(pid_t update, const fs::path& output = {}) {
    UpdateRun run;
    run.status = WaitForExit(update, 60s);
    run.output = ReadIfPresent(output.empty() ? output_ : output);
    run.errors = ReadIfPresent(errors_);
    return run;
  }

  UpdateRun RunUpdate(const std::vector<std::string>& arguments) { return Finish(StartUpdate(arguments)); }

  static std::string ReadIfPresent(const fs::path& file) {
    return fs::exists(file) ? brelt_test::ReadFile(file.string()) : std::string();
  }

  // Starts a stand-in as our child; it is killed when the test ends.
  pid_t StartStandin(const fs::path& standin, const fs::path& where, std::vector<std::string> arguments = {}) {
    if (!fs::exists(where)) brelt_test::CopyFile(standin.string(), where.string());
    ChildOptions options;
    options.program = where;
    options.arguments = std::move(arguments);
    const pid_t child = guards_.emplace_back(options).pid();
    children_.push_back(child);
    return child;
  }

  pid_t StartOldProduct() {
    const pid_t product = StartStandin(BRELT_STANDIN_TARVICK3D, root_ / "Tarvick3D");
    EXPECT_TRUE(WaitUntil([&] { return ProductStarts().size() == 1; }, 30s));
    return product;
  }

  std::vector<ProductStart> ProductStarts() const {
    std::vector<ProductStart> starts;
    std::istringstream lines(ReadIfPresent(root_ / "Tarvick3D.started"));
    ProductStart start;
    while (lines >> start.pid >> start.process_group >> start.working_folder) starts.push_back(start);
    return starts;
  }

  static bool RunsProgram(pid_t process, const fs::path& program) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(process) + "/exe", error) == program;
  }

  // Starts two updates of one update list while a brelt runs: the first
  // waits for that brelt, and the second (two brelts each asked for an
  // update) waits for the first, holding still until it has ended.
  void StartTwoUpdatesWhileBreltRuns(const fs::path& release, pid_t& first, pid_t& second) {
    const pid_t brelt = StartStandin(BRELT_STANDIN_BRELT, program_folder_ / "brelt", {release.string()});
    ASSERT_TRUE(WaitUntil([&] { return RunsProgram(brelt, program_folder_ / "brelt"); }, 30s));
    first = StartUpdate(UsualOptions(), first_output_);
    ASSERT_TRUE(WaitUntil([&] { return ReadIfPresent(first_output_) == "Wait brelt quit...\n"; }, 20s));
    second = StartUpdate(UsualOptions(), second_output_);
    // A second update that went its own way would wait for brelt as well, and say so.
    ASSERT_TRUE(WaitUntil([&] { return WaitsForFlock(second, lock_file_) || !ReadIfPresent(second_output_).empty(); },
                          20s));
    ASSERT_TRUE(WaitsForFlock(second, lock_file_)) << ReadIfPresent(second_output_);
  }

  // Whether the process waits to take a flock on the file, as the kernel's
  // table of locks shows: a waiter's line reads
  // "1: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
  static bool WaitsForFlock(pid_t process, const fs::path& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return false;
    std::istringstream table(ReadIfPresent("/proc/locks"));
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields(line);
      std::string number, arrow, kind, advisory, access, file_id;
      pid_t waiter = 0;
      fields >> number >> arrow >> kind >> advisory >> access >> waiter >> file_id;
      if (arrow == "->" && kind == "FLOCK" && waiter == process &&
          file_id.substr(file_id.rfind(':') + 1) == std::to_string(status.st_ino)) {
        return true;
      }
    }
    return false;
  }

  std::vector<platform::MessageBoxRecord> Boxes() const { return platform::ReadMessageBoxLog(box_log_.string()); }

  void Write(const fs::path& file, const std::string& bytes) const {
    brelt_test::WriteFile(file.string(), bytes);
  }
  std::string Read(const fs::path& file) const { return brelt_test::ReadFile(file.string()); }

  // An update list whose "file" names these members with the digests of the
  // downloaded files (or the given texts where no file was downloaded).
  void WriteUpdateList(const std::vector<std::pair<std::string, std::string>>& members) const {
    std::string text = "{\"file\": {";
    for (size_t i = 0; i < members.size(); ++i) {
      text += (i ? ", \"" : "\"") + members[i].first + "\": \"" + members[i].second + "\"";
    }
    Write(list_file_, text + "}, \"downloadurl\": \"http://h/x\"}");
  }

  // Puts a downloaded file in place and returns its digest.
  std::string Download(const std::string& name, const std::string& bytes) const {
    Write(download_ / name, bytes);
    return Md5Hex(bytes);
  }

  // The product was started once more by the updater: detached in a process
  // group other than the updater's (which is ours), in the updater's working
  // folder, and still running.
  void ExpectProductStartedAgain(size_t starts_before) const {
    ASSERT_TRUE(WaitUntil([&] { return ProductStarts().size() == starts_before + 1; }, 30s));
    const ProductStart started = ProductStarts().back();
    EXPECT_NE(started.process_group, getpgrp());
    EXPECT_EQ(started.working_folder, fs::current_path().string());
    EXPECT_EQ(kill(started.pid, 0), 0) << "the product must outlive the updater";
  }

  brelt_test::TempFolder temp_;
  const fs::path folder_{temp_.path().string()};
  const fs::path root_ = folder_ / "root";
  const fs::path program_folder_ = root_ / "brelt";
  const fs::path app_data_ = program_folder_ / "appdata";
  const fs::path list_file_ = app_data_ / "update.list";
  const fs::path download_ = app_data_ / "lastest";
  const fs::path version_list_ = program_folder_ / "version.list";
  const fs::path box_log_ = folder_ / "boxes.log";
  const fs::path output_ = folder_ / "output.txt";
  const fs::path errors_ = folder_ / "errors.txt";
  const fs::path first_output_ = folder_ / "first-output.txt";
  const fs::path second_output_ = folder_ / "second-output.txt";
  const fs::path lock_file_ = program_folder_ / "update.lock";
  std::vector<pid_t> children_;
  std::vector<ChildProgram> guards_;
};

TEST_F(UpdateProgramTest, WithoutBothOptionsFailsAndStopsNothing) {
  const pid_t product = StartOldProduct();
  Write(version_list_, kOldVersionList);
  const std::vector<std::vector<std::string>> command_lines = {
      {}, {"--file=" + list_file_.string()}, {"--dir", download_.string()}, {"--help"}};
  for (const auto& arguments : command_lines) {
    const UpdateRun run = RunUpdate(arguments);
    ASSERT_TRUE(run.status);
    EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0);
    EXPECT_EQ(run.output, std::string("update failed:not special update.list file or dir path!\n") + kPrompt);
    EXPECT_EQ(run.errors, "");
    fs::remove(output_);
  }
  EXPECT_FALSE(HasExited(product));
  EXPECT_EQ(ProductStarts().size(), 1u);
  EXPECT_EQ(Read(version_list_), kOldVersionList);
}

TEST_F(UpdateProgramTest, UnreadableCommandLineEndsInOrder) {
  const UpdateRun run = RunUpdate({"--bogus", "--file=x", "--dir=y"});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(WEXITSTATUS(*run.status), 0);
  EXPECT_EQ(run.output.rfind("update failed:", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("bogus"), std::string::npos) << run.output;
  EXPECT_TRUE(run.output.size() > strlen(kPrompt) &&
              run.output.compare(run.output.size() - strlen(kPrompt), std::string::npos, kPrompt) == 0);
}

TEST_F(UpdateProgramTest, CompleteUpdateInstallsRecordsAndRestartsTheProduct) {
  const pid_t old_product = StartOldProduct();
  Write(version_list_, kOldVersionList);
  Write(root_ / "a.txt", "old a");
  fs::permissions(root_ / "a.txt", fs::perms(0755));
  Write(root_ / "keep.txt", "kept");
  const std::string a = Download("a.txt", "new a");
  const std::string c = Download("deep/er/c.dat", std::string("c\0\x1a" "c", 4));
  fs::permissions(download_ / "deep/er/c.dat", fs::perms(0600));
  const std::string z = Download("x.y/z.1.txt", "z");
  WriteUpdateList({{"a.txt", a}, {"deep/er/c.dat", c}, {"x.y/z.1.txt", z}});

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(WEXITSTATUS(*run.status), 0);
  EXPECT_EQ(run.output, "copy " + (download_ / "a.txt").string() + " success!\n" +
                            "copy " + (download_ / "deep/er/c.dat").string() + " success!\n" +
                            "copy " + (download_ / "x.y/z.1.txt").string() + " success!\n" + kPrompt);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  EXPECT_EQ(fs::status(root_ / "a.txt").permissions(), fs::perms(0755)) << "a replaced file keeps its mode";
  EXPECT_EQ(Read(root_ / "deep/er/c.dat"), std::string("c\0\x1a" "c", 4));
  EXPECT_EQ(fs::status(root_ / "deep/er/c.dat").permissions(), fs::perms(0600));
  EXPECT_EQ(Read(root_ / "x.y/z.1.txt"), "z");
  EXPECT_EQ(Read(root_ / "keep.txt"), "kept");
  EXPECT_FALSE(fs::exists(list_file_));
  EXPECT_FALSE(fs::exists(download_));
  EXPECT_EQ(Read(version_list_),
            VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"}, {"a.txt", a},
                             {"deep\\/er\\/c.dat", c}, {"x.y\\/z.1.txt", z}}));
  EXPECT_TRUE(Boxes().empty());

  int status = 0;
  EXPECT_TRUE(HasExited(old_product, &status)) << "the running product is terminated";
  EXPECT_TRUE(WIFSIGNALED(status));
  ExpectProductStartedAgain(1);

  // Nothing but the installed files is left beside them.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    names.push_back(fs::relative(entry.path(), root_).string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tarvick3D", "Tarvick3D.started", "a.txt", "brelt", "brelt/appdata",
                                             "brelt/update", "brelt/version.list", "deep", "deep/er",
                                             "deep/er/c.dat", "keep.txt", "x.y", "x.y/z.1.txt"}));
}

TEST_F(UpdateProgramTest, MissingSourceFileFailsAndKeepsTheUpdateForLater) {
  const pid_t old_product = StartOldProduct();
  Write(version_list_, kOldVersionList);
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"missing.txt", "0123"}, {"a.txt", a}, {"gone/too.txt", "4567"}});

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / "a.txt").string() + " success!\n" +
                            "update failed:The update file " + (download_ / "missing.txt").string() +
                            " not exist!\nThe update file " + (download_ / "gone/too.txt").string() +
                            " not exist!\n\n" + kPrompt);
  EXPECT_EQ(Read(root_ / "a.txt"), "new a") << "files already copied stay copied";
  EXPECT_TRUE(fs::exists(list_file_));
  EXPECT_TRUE(fs::exists(download_ / "a.txt"));
  EXPECT_EQ(Read(version_list_), kOldVersionList);
  EXPECT_TRUE(HasExited(old_product));
  EXPECT_EQ(ProductStarts().size(), 1u) << "the product is not started after a failure";
}

TEST_F(UpdateProgramTest, EmptyOrInvalidListIsDroppedAndTheProductStarted) {
  struct Case {
    std::string list;
    size_t boxes;
  };
  // A list nested far too deep is refused by the reader before it could
  // overflow the parser's stack.
  const std::string deep = "{\"file\": " + std::string(35000, '[') + std::string(35000, ']') + "}";
  for (const Case& c : {Case{"{}", 0}, Case{"this is not JSON", 1}, Case{deep, 1}}) {
    Write(version_list_, kOldVersionList);
    Write(list_file_, c.list);
    Download("a.txt", "new a");
    const size_t starts_before = ProductStarts().size();

    const UpdateRun run = RunUpdate(UsualOptions());

    ASSERT_TRUE(run.status);
    EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0);
    EXPECT_EQ(run.output, kPrompt) << c.list.substr(0, 40);
    EXPECT_FALSE(fs::exists(list_file_));
    EXPECT_FALSE(fs::exists(download_));
    EXPECT_FALSE(fs::exists(root_ / "a.txt"));
    EXPECT_EQ(Read(version_list_), VersionListText(kOldEntries));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.boxes) << c.list;
    if (c.boxes) {
      EXPECT_EQ(boxes[0].caption, "Read Json Utils System Error : ");
    }
    ExpectProductStartedAgain(starts_before);
    fs::remove(output_);
    fs::remove(box_log_);
  }
}

TEST_F(UpdateProgramTest, ListWithoutFileMemberFailsAndDeletesNothing) {
  Write(version_list_, kOldVersionList);
  Write(list_file_, R"({"downloadurl": "http://h/x"})");
  Download("a.txt", "new a");

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, std::string("update failed:The format of update.list is error!\n") + kPrompt);
  EXPECT_TRUE(fs::exists(list_file_));
  EXPECT_TRUE(fs::exists(download_ / "a.txt"));
  EXPECT_EQ(Read(version_list_), kOldVersionList);
  EXPECT_TRUE(ProductStarts().empty());
}

TEST_F(UpdateProgramTest, MissingListInstallsNothingAndStartsTheProduct) {
  Write(version_list_, kOldVersionList);
  Download("a.txt", "new a");

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, kPrompt);
  EXPECT_TRUE(fs::exists(download_ / "a.txt"));
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
  EXPECT_EQ(Read(version_list_), VersionListText(kOldEntries));
  ExpectProductStartedAgain(0);
}

TEST_F(UpdateProgramTest, WithoutVersionListTheCopiedFilesAreTheWholeRecord) {
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"a.txt", a}});

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(Read(version_list_), VersionListText({{"a.txt", a}}));
  EXPECT_TRUE(Boxes().empty());
  ExpectProductStartedAgain(0);
}

TEST_F(UpdateProgramTest, WaitsForBreltAndTerminatesTheProduct) {
  Write(version_list_, kOldVersionList);
  Write(root_ / "a.txt", "old a");
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"a.txt", a}});
  const fs::path release = folder_ / "release-brelt";
  const pid_t brelt = StartStandin(BRELT_STANDIN_BRELT, program_folder_ / "brelt", {release.string()});
  const pid_t old_product = StartOldProduct();
  ASSERT_TRUE(WaitUntil([&] { return RunsProgram(brelt, program_folder_ / "brelt"); }, 30s));

  const pid_t update = StartUpdate(UsualOptions());
  ASSERT_TRUE(WaitUntil([&] { return ReadIfPresent(output_) == "Wait brelt quit...\n"; }, 20s));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(HasExited(update)) << "the updater waits while brelt runs";
  EXPECT_EQ(Read(root_ / "a.txt"), "old a") << "nothing is copied while brelt runs";

  brelt_test::WriteFile(release.string(), "");
  const UpdateRun run = Finish(update);

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "Wait brelt quit...\ncopy " + (download_ / "a.txt").string() + " success!\n" + kPrompt);
  EXPECT_TRUE(HasExited(brelt));
  EXPECT_TRUE(fs::exists(release.string() + ".ended"));
  int status = 0;
  EXPECT_TRUE(HasExited(old_product, &status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  ExpectProductStartedAgain(1);
}

// A second brelt that the updater waits for can still run its own update
// launch, which installs a new updater and records it in the version list;
// that record must survive the updater's rewrite of the list.
TEST_F(UpdateProgramTest, RecordOfAnUpdaterInstalledWhileWaitingForBreltStays) {
  Write(version_list_, kOldVersionList);
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"a.txt", a}});
  const fs::path release = folder_ / "release-brelt";
  const pid_t brelt = StartStandin(BRELT_STANDIN_BRELT, program_folder_ / "brelt", {release.string()});
  ASSERT_TRUE(WaitUntil([&] { return RunsProgram(brelt, program_folder_ / "brelt"); }, 10s));

  const pid_t update = StartUpdate(UsualOptions());
  ASSERT_TRUE(WaitUntil([&] { return ReadIfPresent(output_) == "Wait brelt quit...\n"; }, 20s));
  Write(version_list_, R"({"downloadurl": "http://h/x", "file": {"keep.txt": "k", "a.txt": "old-a", )"
                       R"("sub/b.bin": "old-b", "brelt/update": "new-u"}})");
  brelt_test::WriteFile(release.string(), "");
  const UpdateRun run = Finish(update);

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "Wait brelt quit...\ncopy " + (download_ / "a.txt").string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(version_list_), VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"},
                                                   {"brelt\\/update", "new-u"}, {"a.txt", a}}));
}

// Two updates for one installation install one after the other: the second
// waits for the whole run of the first, then finds the update list gone and
// does what it does without one. Every record stays, nothing is reported as
// failed, and of the two products started the first is terminated by the
// second run.
TEST_F(UpdateProgramTest, SecondUpdateWaitsForTheFirstAndFindsItsWorkDone) {
  Write(version_list_, kOldVersionList);
  Write(root_ / "a.txt", "old a");
  const std::string a = Download("a.txt", "new a");
  const std::string c = Download("c.txt", "new c");
  WriteUpdateList({{"a.txt", a}, {"c.txt", c}});
  const fs::path release = folder_ / "release-brelt";
  pid_t first = 0;
  pid_t second = 0;
  ASSERT_NO_FATAL_FAILURE(StartTwoUpdatesWhileBreltRuns(release, first, second));

  brelt_test::WriteFile(release.string(), "");
  const UpdateRun first_run = Finish(first, first_output_);
  const UpdateRun second_run = Finish(second, second_output_);

  ASSERT_TRUE(first_run.status && second_run.status);
  EXPECT_EQ(first_run.output, "Wait brelt quit...\ncopy " + (download_ / "a.txt").string() + " success!\ncopy " +
                                  (download_ / "c.txt").string() + " success!\n" + kPrompt);
  EXPECT_EQ(second_run.output, kPrompt);
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  EXPECT_EQ(Read(root_ / "c.txt"), "new c");
  EXPECT_FALSE(fs::exists(list_file_));
  EXPECT_FALSE(fs::exists(download_));
  EXPECT_EQ(Read(version_list_),
            VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"}, {"a.txt", a}, {"c.txt", c}}));
  EXPECT_FALSE(fs::exists(lock_file_));
  // The first run's product may be terminated before it could note its start.
  const auto products_running = [&] {
    const auto processes = platform::SnapshotProcesses();
    return std::count_if(processes.begin(), processes.end(), [&](const platform::RunningProcess& process) {
      return process.executable == root_ / "Tarvick3D";
    });
  };
  const auto last_started_runs = [&] {
    const auto starts = ProductStarts();
    return !starts.empty() && RunsProgram(starts.back().pid, root_ / "Tarvick3D");
  };
  EXPECT_TRUE(WaitUntil([&] { return products_running() == 1 && last_started_runs(); }, 30s))
      << products_running() << " products run";
}

// The wait of the second update ends with the first however that ends: a
// killed first update leaves the second to do the whole update itself.
TEST_F(UpdateProgramTest, UpdateWaitingForAKilledUpdateInstallsItself) {
  Write(version_list_, kOldVersionList);
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"a.txt", a}});
  const fs::path release = folder_ / "release-brelt";
  pid_t first = 0;
  pid_t second = 0;
  ASSERT_NO_FATAL_FAILURE(StartTwoUpdatesWhileBreltRuns(release, first, second));

  kill(first, SIGKILL);
  ASSERT_TRUE(WaitForExit(first, 30s));
  ASSERT_TRUE(WaitUntil([&] { return ReadIfPresent(second_output_) == "Wait brelt quit...\n"; }, 20s));
  brelt_test::WriteFile(release.string(), "");
  const UpdateRun run = Finish(second, second_output_);

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "Wait brelt quit...\ncopy " + (download_ / "a.txt").string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  EXPECT_FALSE(fs::exists(list_file_));
  EXPECT_EQ(Read(version_list_), VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"}, {"a.txt", a}}));
  EXPECT_FALSE(fs::exists(lock_file_));
  ExpectProductStartedAgain(0);
}

TEST_F(UpdateProgramTest, MemberNamesLeavingTheirFoldersAreRefused) {
  Write(version_list_, kOldVersionList);
  const std::string a = Download("a.txt", "new a");
  // Each refused name would reach an existing file if it were followed.
  const std::string outside = Download("../outside.txt", "evil");
  Write(download_ / "sub" / "x", "x");
  Write(folder_ / "abs.txt", "evil");
  // A name with a NUL byte would be installed under the name before it.
  const std::string cut = Download("f", "cut");
  WriteUpdateList({{"f\\u0000zz", cut},
                   {"../outside.txt", outside},
                   {(folder_ / "abs.txt").string(), Md5Hex("evil")},
                   {"sub/../../outside.txt", outside},
                   {"a.txt", a}});

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / "a.txt").string() + " success!\n" +
                            "update failed:The update file name " + std::string("f\0zz", 4) + " is refused!\n" +
                            "The update file name ../outside.txt is refused!\n" +
                            "The update file name " + (folder_ / "abs.txt").string() + " is refused!\n" +
                            "The update file name sub/../../outside.txt is refused!\n\n" + kPrompt);
  EXPECT_FALSE(fs::exists(folder_ / "outside.txt"));
  EXPECT_FALSE(fs::exists(root_ / "f"));
  EXPECT_EQ(Read(folder_ / "abs.txt"), "evil");
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  EXPECT_TRUE(fs::exists(list_file_));
  EXPECT_EQ(Read(version_list_), kOldVersionList);
  EXPECT_TRUE(ProductStarts().empty());
}

// A hand-made command line whose download folder holds the installation
// would have the installation removed with the download after a successful
// run; such a run fails and changes nothing. A link there goes alone.
TEST_F(UpdateProgramTest, ADownloadFolderHoldingTheInstallationIsRefused) {
  fs::create_symlink(root_, folder_ / "link-to-root");
  const std::vector<fs::path> holding = {root_, program_folder_, folder_, root_ / "brelt" / "..",
                                         folder_ / "link-to-root" / "brelt"};
  for (const fs::path& download : holding) {
    SCOPED_TRACE(download);
    fs::remove(output_);
    Write(version_list_, kOldVersionList);
    Write(root_ / "a.txt", "old a");
    WriteUpdateList({{"a.txt", Md5Hex("old a")}});

    const UpdateRun run = RunUpdate({"--file=" + list_file_.string(), "--dir=" + download.string()});

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, "update failed:The update dir " + download.string() + " holds the installation!\n" +
                              std::string(kPrompt));
    EXPECT_EQ(Read(root_ / "a.txt"), "old a");
    EXPECT_TRUE(fs::exists(program_folder_ / "update"));
    EXPECT_TRUE(fs::exists(list_file_));
    EXPECT_EQ(Read(version_list_), kOldVersionList);
    EXPECT_TRUE(ProductStarts().empty());
  }

  fs::remove(output_);
  const UpdateRun run = RunUpdate({"--file=" + list_file_.string(), "--dir=" + (folder_ / "link-to-root").string()});

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (folder_ / "link-to-root" / "a.txt").string() + " success!\n" + kPrompt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "link-to-root")));
  EXPECT_EQ(Read(root_ / "a.txt"), "old a");
  EXPECT_TRUE(fs::exists(program_folder_ / "update"));
  EXPECT_FALSE(fs::exists(list_file_));
}

// The download folder named with a last "." or ".." step is the same folder:
// the update is installed, recorded and cleared up, and the product started.
TEST_F(UpdateProgramTest, ADownloadFolderNamedThroughDotStepsGoesAfterTheUpdate) {
  const std::vector<fs::path> spellings = {download_ / ".", download_ / "sub" / ".."};
  for (const fs::path& download : spellings) {
    SCOPED_TRACE(download);
    const size_t starts = ProductStarts().size();
    fs::remove(output_);
    Write(version_list_, kOldVersionList);
    const std::string a = Download("a.txt", "new a");
    fs::create_directories(download_ / "sub");
    WriteUpdateList({{"a.txt", a}});

    const UpdateRun run = RunUpdate({"--file=" + list_file_.string(), "--dir=" + download.string()});

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, "copy " + (download / "a.txt").string() + " success!\n" + kPrompt);
    EXPECT_EQ(Read(root_ / "a.txt"), "new a");
    EXPECT_FALSE(fs::exists(list_file_));
    EXPECT_FALSE(fs::exists(download_));
    ExpectProductStartedAgain(starts);
  }
}

// A downloaded file reached through a link (the file itself or a folder on
// its way) that leads out of the download folder is installed as a copy: the
// file outside keeps its mode and shares no data with the installation.
TEST_F(UpdateProgramTest, FilesReachedThroughLinksOutOfTheDownloadFolderAreCopied) {
  Write(version_list_, kOldVersionList);
  Write(folder_ / "outside/a.txt", "new a");
  Write(folder_ / "outside/sub/b.txt", "new b");
  fs::create_directories(download_);
  fs::create_symlink(folder_ / "outside/a.txt", download_ / "a.txt");
  fs::create_symlink(folder_ / "outside/sub", download_ / "sub");
  for (const std::string name : {"a.txt", "sub/b.txt"}) {
    fs::permissions(folder_ / "outside" / name, fs::perms(0600));
    Write(root_ / name, "old");
    fs::permissions(root_ / name, fs::perms(0755));
  }
  WriteUpdateList({{"a.txt", Md5Hex("new a")}, {"sub/b.txt", Md5Hex("new b")}});

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_FALSE(fs::exists(list_file_)) << run.output;
  for (const std::string name : {"a.txt", "sub/b.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Read(root_ / name), name == "a.txt" ? "new a" : "new b");
    EXPECT_EQ(fs::status(root_ / name).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(folder_ / "outside" / name).permissions(), fs::perms(0600))
        << "the file outside is left alone";
    EXPECT_FALSE(fs::equivalent(root_ / name, folder_ / "outside" / name));
  }
}

// A link standing at a listed name in the installation is replaced by the new
// file: what it leads to is neither written nor taken for the installed file,
// even when it is the downloaded file itself, which goes with the download
// folder.
TEST_F(UpdateProgramTest, LinksAtListedNamesInTheInstallationAreReplacedByTheFiles) {
  Write(folder_ / "outside/kept.txt", "outside");
  struct Case {
    std::string what;
    fs::path leads_to;
  };
  const Case cases[] = {
      {"a link to the downloaded file", download_ / "a.txt"},
      {"a relative link to the downloaded file", "brelt/appdata/lastest/a.txt"},
      {"a link to a file outside", folder_ / "outside/kept.txt"},
      {"a link that leads nowhere", folder_ / "outside/missing.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(version_list_, kOldVersionList);
    const std::string a = Download("a.txt", "new a");
    WriteUpdateList({{"a.txt", a}});
    fs::remove(root_ / "a.txt");
    fs::create_symlink(c.leads_to, root_ / "a.txt");

    const UpdateRun run = RunUpdate(UsualOptions());

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, "copy " + (download_ / "a.txt").string() + " success!\n" + kPrompt);
    EXPECT_FALSE(fs::exists(download_));
    EXPECT_FALSE(fs::is_symlink(root_ / "a.txt"));
    ASSERT_TRUE(fs::is_regular_file(root_ / "a.txt"));
    EXPECT_EQ(Read(root_ / "a.txt"), "new a");
    EXPECT_EQ(Read(folder_ / "outside/kept.txt"), "outside");
    EXPECT_FALSE(fs::exists(folder_ / "outside/missing.txt"));
    EXPECT_EQ(Read(version_list_),
              VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"}, {"a.txt", a}}));
    fs::remove(output_);
  }
}

// A release may turn an installed file into a folder or a folder into a
// file: the new release's shape wins. A file in the way of a new folder goes,
// and so does a link there that leads to no folder (what it leads to stays);
// a folder in the way of a new file goes with all it holds. The records of
// what went leave the version list, so that a later release that brings the
// old shape back is fetched whole. Nothing of the update is left beside the
// installed files.
TEST_F(UpdateProgramTest, AReleaseThatChangesTheShapeOfTheTreeIsInstalled) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string what;
    std::function<void()> old_tree;
    Entries old_records;               // besides keep.txt
    Entries release;                   // name, bytes
    std::vector<std::string> files;    // what the installation then holds below data/
    Entries new_records;               // besides keep.txt, escaped
  };
  const fs::path outside = folder_ / "outside";
  const Case cases[] = {
      {"a file turned into a folder",
       [&] {
         Write(root_ / "data/x", "old x");
         Write(root_ / "data/kept", "kept");
       },
       {{"data/x", "old-x"}, {"data/kept", "old-kept"}},
       {{"data/x/y", "new y"}, {"data/x/deep/er/z", "new z"}},
       {"data/kept", "data/x/deep/er/z", "data/x/y"},
       {{"data\\/kept", "old-kept"}, {"data\\/x\\/y", Md5Hex("new y")}, {"data\\/x\\/deep\\/er\\/z", Md5Hex("new z")}}},
      {"a folder turned into a file",
       [&] {
         Write(root_ / "data/x/y", "old y");
         Write(root_ / "data/x/sub/z", "old z");
         Write(root_ / "data/x/unlisted", "u");
       },
       {{"data/x/y", "old-y"}, {"data/x/sub/z", "old-z"}, {"data/xy", "old-xy"}},
       {{"data/x", "new x"}},
       {"data/x"},
       {{"data\\/xy", "old-xy"}, {"data\\/x", Md5Hex("new x")}}},
      {"a link to a file in the way of a new folder",
       [&] {
         Write(outside / "file", "outside");
         fs::create_directories(root_ / "data");
         fs::create_symlink(outside / "file", root_ / "data/x");
       },
       {},
       {{"data/x/y", "new y"}},
       {"data/x/y"},
       {{"data\\/x\\/y", Md5Hex("new y")}}},
      {"a link that leads nowhere in the way of a new folder",
       [&] {
         fs::create_directories(root_ / "data");
         fs::create_symlink(outside / "missing", root_ / "data/x");
       },
       {},
       {{"data/x/y", "new y"}},
       {"data/x/y"},
       {{"data\\/x\\/y", Md5Hex("new y")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "data");
    fs::remove_all(outside);
    fs::remove_all(download_);
    fs::remove(output_);
    c.old_tree();
    std::string old_list = "{\"file\": {\"keep.txt\": \"k\"";
    for (const auto& [name, digest] : c.old_records) old_list += ", \"" + name + "\": \"" + digest + "\"";
    Write(version_list_, old_list + "}}");
    Entries members;
    std::string copies;
    for (const auto& [name, bytes] : c.release) {
      members.push_back({name, Download(name, bytes)});
      copies += "copy " + (download_ / name).string() + " success!\n";
    }
    WriteUpdateList(members);

    const UpdateRun run = RunUpdate(UsualOptions());

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, copies + kPrompt);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "data")) {
      if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root_).string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    for (const auto& [name, bytes] : c.release) {
      EXPECT_EQ(fs::is_regular_file(root_ / name) ? Read(root_ / name) : "no file", bytes) << name;
    }
    EXPECT_TRUE(c.what.find("link to a file") == std::string::npos || Read(outside / "file") == "outside");
    Entries records = {{"keep.txt", "k"}};
    records.insert(records.end(), c.new_records.begin(), c.new_records.end());
    EXPECT_EQ(Read(version_list_), VersionListText(records));
    EXPECT_FALSE(fs::exists(list_file_));
    EXPECT_FALSE(fs::exists(download_));
  }
}

// A folder that a release turns into a file holds a mount point: the old
// folder leaves its name, but what is mounted in it is not the update's to
// remove, so the folder stays under its side name with the mount in it. That
// leftover must not fail the later updates of the folder around it.
TEST_F(UpdateProgramTest, AFolderLeftBehindWithAMountPointInItKeepsNoLaterUpdateFromInstalling) {
  Write(root_ / "data/x/y", "old y");
  fs::create_directories(root_ / "data/x/mounted");
  brelt_test::SmallDisk disk(64 << 10, 100, root_ / "data/x/mounted");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  Write(root_ / "data/x/mounted/theirs", "not the update's");
  Write(version_list_, R"({"file": {"data/x/y": "old-y"}})");
  WriteUpdateList({{"data/x", Download("data/x", "new x")}});
  UpdateRun run = RunUpdate(UsualOptions());
  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / "data/x").string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(root_ / "data/x"), "new x");
  fs::path left;  // where the old folder went, with the mount
  struct Unmount {
    const fs::path& left;
    ~Unmount() {
      if (!left.empty()) umount2((left / "mounted").c_str(), MNT_DETACH);
    }
  } unmount{left};
  for (const auto& entry : fs::directory_iterator(root_ / "data")) {
    if (entry.path().filename() != "x") left = entry.path();
  }
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(Read(left / "mounted/theirs"), "not the update's");

  fs::remove(output_);
  WriteUpdateList({{"data/z", Download("data/z", "new z")}, {"data/x", Download("data/x", "newer x")}});
  run = RunUpdate(UsualOptions());
  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / "data/z").string() + " success!\ncopy " +
                            (download_ / "data/x").string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(root_ / "data/z"), "new z");
  EXPECT_EQ(Read(root_ / "data/x"), "newer x");
  EXPECT_EQ(Read(left / "mounted/theirs"), "not the update's");
}

// A list that would reshape what the update itself works with (the program
// folder, the updater, the version list, the update list, the download
// folder) fails as a whole: nothing is installed and all of them stay.
TEST_F(UpdateProgramTest, AReleaseThatWouldReshapeWhatTheUpdateWorksWithFails) {
  const std::string updater = Read(program_folder_ / "update");
  for (const std::string name : {"brelt", "brelt/appdata", "brelt/update/x", "brelt/version.list/x",
                                 "brelt/appdata/update.list/x"}) {
    SCOPED_TRACE(name);
    fs::remove_all(download_);
    Write(version_list_, kOldVersionList);
    Write(root_ / "a.txt", "old a");
    const std::string a = Download("a.txt", "new a");
    WriteUpdateList({{"a.txt", a}, {name, Download(name, "new " + name)}});

    const UpdateRun run = RunUpdate(UsualOptions());

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output.rfind("update failed:", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("cannot replace what the update works with"), std::string::npos) << run.output;
    EXPECT_EQ(Read(root_ / "a.txt"), "old a");
    EXPECT_EQ(Read(program_folder_ / "update"), updater);
    EXPECT_EQ(Read(version_list_), kOldVersionList);
    EXPECT_TRUE(fs::is_regular_file(list_file_));
    EXPECT_EQ(Read(download_ / "a.txt"), "new a");
    fs::remove(output_);
  }
}

// On an overlay (the file system of many containers and live systems) a
// folder of the lower layer can be neither moved nor exchanged: a release
// that turns it into a file removes it where it stands and installs the file.
TEST_F(UpdateProgramTest, AFolderThatCannotBeMovedIsTurnedIntoAFileAllTheSame) {
  const fs::path lower = folder_ / "lower";
  const fs::path upper = folder_ / "upper";
  const fs::path work = folder_ / "work";
  Write(lower / "x/y", "old y");
  Write(lower / "x/sub/z", "old z");
  Write(lower / "kept", "kept");
  for (const fs::path& folder : {upper, work, root_ / "data"}) fs::create_directories(folder);
  const std::string options =
      "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
  if (mount("overlay", (root_ / "data").c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "an overlay cannot be mounted here (" << std::strerror(errno) << ")";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{root_ / "data"};
  Write(version_list_, R"({"file": {"data/x/y": "old-y", "data/kept": "k"}})");
  WriteUpdateList({{"data/x", Download("data/x", "new x")}});

  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / "data/x").string() + " success!\n" + kPrompt);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "data")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "x"}));
  EXPECT_EQ(Read(root_ / "data/x"), "new x");
  EXPECT_EQ(Read(root_ / "data/kept"), "kept");
  EXPECT_EQ(Read(version_list_), VersionListText({{"data\\/kept", "k"}, {"data\\/x", Md5Hex("new x")}}));
  EXPECT_FALSE(fs::exists(download_));
}

// What the update works with may be a link to where it really lies: the
// name is still what the update reaches it by, and a list that would put a
// folder or a file in the link's place fails as a whole as well.
TEST_F(UpdateProgramTest, AReleaseThatWouldReshapeWhatTheUpdateWorksWithFailsAlsoWhereItIsALink) {
  struct Case {
    std::string what;
    fs::path linked;   // moved to `real` and named by a link
    std::string name;  // of the release's file
  };
  const fs::path real = folder_ / "real";
  const Case cases[] = {
      {"a folder in the place of the version list", version_list_, "brelt/version.list/x"},
      {"a file in the place of the folder of the update list and the download", app_data_, "brelt/appdata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(download_);
    fs::remove(output_);
    Write(version_list_, kOldVersionList);
    Write(root_ / "a.txt", "old a");
    const std::string a = Download("a.txt", "new a");
    WriteUpdateList({{"a.txt", a}, {c.name, Download(c.name, "new " + c.name)}});
    fs::rename(c.linked, real);
    fs::create_symlink(real, c.linked);

    const UpdateRun run = RunUpdate(UsualOptions());

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output.rfind("update failed:", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("cannot replace what the update works with"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_symlink(c.linked));
    EXPECT_EQ(Read(root_ / "a.txt"), "old a");
    EXPECT_EQ(Read(version_list_), kOldVersionList);
    EXPECT_TRUE(fs::is_regular_file(list_file_));
    EXPECT_EQ(Read(download_ / "a.txt"), "new a");
    fs::remove_all(c.linked);
    fs::rename(real, c.linked);
  }
}

// The files of an update are installed together, each folder held open until
// then: an update that touches more folders than the usual limit of open
// files (often 1024 on a desktop) still installs, and the product starts with
// the limit it would have had.
TEST_F(UpdateProgramTest, AnUpdateOfMoreFoldersThanTheOpenFileLimitInstalls) {
  Write(version_list_, kOldVersionList);
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "folder" + std::to_string(i) + "/x.bin";
    members.push_back({name, Download(name, "new " + name)});
  }
  WriteUpdateList(members);
  const fs::path program = program_folder_ / "update";
  std::vector<std::string> arguments = UsualOptions();
  arguments.insert(arguments.begin(), {"-c", "ulimit -S -n 64 && exec \"$0\" \"$@\"", program.string()});

  const UpdateRun run = Finish(StartProgram("/bin/sh", arguments));

  ASSERT_TRUE(run.status);
  const size_t failure = run.output.find("failed");
  ASSERT_EQ(failure, std::string::npos) << run.output.substr(std::min(failure, run.output.size()));
  for (const auto& [name, digest] : members) EXPECT_EQ(Read(root_ / name), "new " + name) << name;
  EXPECT_FALSE(fs::exists(list_file_));
  ASSERT_TRUE(WaitUntil([&] { return ProductStarts().size() == 1; }, 30s));
  const std::string limits = Read("/proc/" + std::to_string(ProductStarts().back().pid) + "/limits");
  const size_t open_files = limits.find("Max open files");
  ASSERT_NE(open_files, std::string::npos);
  std::istringstream line(limits.substr(open_files + std::strlen("Max open files")));
  int soft_limit = 0;
  line >> soft_limit;
  EXPECT_EQ(soft_limit, 64) << "the product gets the limit the updater was started with";
}

// A release may hold files deeper down than the files that may be open at
// once: once they are installed, the download folder goes all the same, and
// the run is a success that starts the product.
TEST_F(UpdateProgramTest, AnUpdateDeeperThanTheOpenFileLimitInstallsAndRemovesItsDownload) {
  Write(version_list_, kOldVersionList);
  std::string name;
  for (int level = 0; level < 100; ++level) name += "d/";
  name += "x.bin";
  const std::string digest = Download(name, "deep");
  WriteUpdateList({{name, digest}});
  const size_t starts_before = ProductStarts().size();
  std::vector<std::string> arguments = UsualOptions();
  arguments.insert(arguments.begin(), {"-c", "ulimit -S -n 64 && exec \"$0\" \"$@\"",
                                       (program_folder_ / "update").string()});

  const UpdateRun run = Finish(StartProgram("/bin/sh", arguments));

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / name).string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(root_ / name), "deep");
  EXPECT_FALSE(fs::exists(download_));
  EXPECT_FALSE(fs::exists(list_file_));
  ExpectProductStartedAgain(starts_before);
}

// A user at the system's limit on processes: the updater's pool gets fewer
// threads than it asks for (two besides itself), and the update is installed
// with those; the product is started as usual. The run is made as a user id
// of its own, which alone counts against the limit.
TEST_F(UpdateProgramTest, AnUpdateInstallsWithTheThreadsTheSystemAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the updater as a user id of its own";
  Write(version_list_, kOldVersionList);
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "part" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".bin";
    members.push_back({name, Download(name, "new " + name)});
  }
  WriteUpdateList(members);
  const std::string user = std::to_string(2000000 + getpid());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_)) {
    ASSERT_EQ(0, lchown(entry.path().c_str(), std::stoi(user), std::stoi(user))) << entry.path();
  }
  ASSERT_EQ(0, chown(folder_.c_str(), std::stoi(user), std::stoi(user)));
  std::vector<std::string> arguments = UsualOptions();
  arguments.insert(arguments.begin(), {"--reuid=" + user, "--regid=" + user, "--clear-groups", "prlimit", "--nproc=3",
                                       (program_folder_ / "update").string()});

  const UpdateRun run = Finish(StartProgram("/usr/bin/setpriv", arguments));

  ASSERT_TRUE(run.status);
  const size_t failure = run.output.find("failed");
  ASSERT_EQ(failure, std::string::npos) << run.output.substr(std::min(failure, run.output.size())) << run.errors;
  for (const auto& [name, digest] : members) EXPECT_EQ(Read(root_ / name), "new " + name) << name;
  EXPECT_FALSE(fs::exists(list_file_));
  EXPECT_TRUE(WaitUntil([&] { return ProductStarts().size() == 1; }, 30s));
}

// A download on the installation's file system is linked into place, one on
// another file system copied: either way a file whose digest differs is not
// installed and leaves nothing of itself beside its target.
TEST_F(UpdateProgramTest, FileWhoseDigestDiffersIsNotInstalled) {
  for (const bool own_file_system : {false, true}) {
    SCOPED_TRACE(own_file_system ? "the download on a file system of its own" : "the download beside the installation");
    std::optional<brelt_test::SmallDisk> disk;
    if (own_file_system) {
      fs::create_directories(download_);
      disk.emplace(1 << 20, 100, download_);
      if (!disk->mounted()) GTEST_SKIP() << disk->why_not();
    }
    Write(version_list_, kOldVersionList);
    Write(root_ / "a.txt", "old a");
    fs::remove(root_ / "b.txt");
    Download("a.txt", "truncated");
    const std::string b = Download("b.txt", "b");
    WriteUpdateList({{"a.txt", Md5Hex("the whole new a")}, {"b.txt", b}});

    const UpdateRun run = RunUpdate(UsualOptions());

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, "copy " + (download_ / "b.txt").string() + " success!\n" +
                              "update failed:The update file " + (download_ / "a.txt").string() +
                              " md5 check failed!\n\n" + kPrompt);
    EXPECT_EQ(Read(root_ / "a.txt"), "old a");
    EXPECT_EQ(Read(root_ / "b.txt"), "b");
    EXPECT_EQ(Read(download_ / "a.txt"), "truncated");
    for (const std::string& name : brelt_test::NamesIn(root_)) EXPECT_NE(name.rfind(".update-", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(list_file_));
    EXPECT_EQ(Read(version_list_), kOldVersionList);
    EXPECT_TRUE(ProductStarts().empty());
    fs::remove(output_);
  }
}

TEST_F(UpdateProgramTest, NonAsciiNamesReachTheFileSystemUnchanged) {
  const fs::path list_file = app_data_ / "Üpdate liste.list";
  const fs::path download = app_data_ / "läst €st";
  const std::string bytes = "bild";
  Write(download / "fötö/ßild.png", bytes);
  Write(list_file, "{\"file\": {\"fötö/ßild.png\": \"" + Md5Hex(bytes) + "\"}}");

  const UpdateRun run = RunUpdate({"--file", list_file.string(), "--dir=" + download.string()});

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download / "fötö/ßild.png").string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(root_ / "fötö/ßild.png"), bytes);
  EXPECT_FALSE(fs::exists(list_file));
  EXPECT_FALSE(fs::exists(download));
  EXPECT_EQ(Read(version_list_),
            VersionListText({{"f\\u00C3\\u00B6t\\u00C3\\u00B6\\/\\u00C3\\u009Fild.png", Md5Hex(bytes)}}));
  ExpectProductStartedAgain(0);
}

// A version list that cannot be written (a folder in its place, a "file"
// member that no list can hold with members, a disk that fills half-way
// through the list) stays as it was, and the update list and the download
// folder stay for a later attempt; the console says what failed.
TEST_F(UpdateProgramTest, VersionListThatCannotBeWrittenKeepsTheUpdate) {
  std::string long_list = "{\"file\": {";
  for (int i = 0; i < 40; ++i) long_list += "\"old/file-" + std::to_string(i) + ".bin\": \"" + Md5Hex("") + "\", ";
  long_list += "\"a.txt\": \"old-a\"}}";
  struct Case {
    std::string what;
    std::function<void()> prepare;
    size_t boxes;
    std::string shell_limit;  // the file size limit of the run, as the shell sets it
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directories(version_list_); }, 1, ""},
      {"a file that is no object", [&] { Write(version_list_, R"({"file": "abc"})"); }, 0, ""},
      {"a full disk", [&] { Write(version_list_, long_list); }, 0, "ulimit -f 1; trap '' XFSZ; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(version_list_);
    c.prepare();
    const std::string before = fs::is_regular_file(version_list_) ? Read(version_list_) : "";
    const std::string a = Download("a.txt", "new a");
    WriteUpdateList({{"a.txt", a}});
    const size_t starts_before = ProductStarts().size();

    std::vector<std::string> arguments = UsualOptions();
    fs::path program = program_folder_ / "update";
    if (!c.shell_limit.empty()) {
      // Writes past 512 bytes fail with EFBIG, as on a full disk.
      arguments.insert(arguments.begin(), {"-c", c.shell_limit + "exec \"$0\" \"$@\"", program.string()});
      program = "/bin/sh";
    }
    const UpdateRun run = Finish(StartProgram(program, arguments));

    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, "copy " + (download_ / "a.txt").string() + " success!\n" + "write " +
                              version_list_.string() + " failed!\n" + kPrompt);
    EXPECT_EQ(Boxes().size(), c.boxes);
    EXPECT_EQ(Read(root_ / "a.txt"), "new a");
    if (!before.empty()) {
      EXPECT_EQ(Read(version_list_), before);
    }
    EXPECT_TRUE(fs::exists(list_file_));
    EXPECT_TRUE(fs::exists(download_ / "a.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(program_folder_), fs::directory_iterator()), 3)
        << "no side file stays beside the version list";
    ExpectProductStartedAgain(starts_before);
    fs::remove(output_);
    fs::remove(box_log_);
  }
}

// An installation on a disk that is really full: no file can be made there,
// or a copy goes through in part. The update fails and says so, every
// installed file and the lists stay as they were, and once space is free the
// next run installs the whole update with nothing of the failed one left.
TEST_F(UpdateProgramTest, UpdateOnAFullDiskFailsWholeAndTheNextRunInstalls) {
  const fs::path elsewhere = folder_ / "elsewhere";
  struct Case {
    std::string what;
    fs::path download;  // the download folder
    bool lock_left;     // a killed run's lock file is there: the run gets to the copies
    size_t bytes_left;  // with room for files
  };
  const Case cases[] = {
      {"nothing can be made, the download beside the installation", download_, false, 0},
      {"nothing can be made or linked, the download beside the installation", download_, true, 0},
      {"nothing can be made, the download elsewhere", elsewhere, true, 0},
      {"a copy goes through in part, the download elsewhere", elsewhere, true, 16 * 1024},
  };
  const std::string big(64 * 1024, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The disk hides what SetUp put below the installation root.
    brelt_test::SmallDisk disk(fs::file_size(program_folder_ / "update") + (1 << 20), 100, root_);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    fs::create_directories(program_folder_);
    brelt_test::CopyFile((fs::path(BRELT_PROGRAM_DIR) / "update").string(), (program_folder_ / "update").string());
    brelt_test::CopyFile(BRELT_STANDIN_TARVICK3D, (root_ / "Tarvick3D").string());
    Write(version_list_, kOldVersionList);
    Write(root_ / "a.txt", "old a");
    fs::remove_all(elsewhere);
    const std::string a = Md5Hex(big);
    Write(c.download / "a.txt", big);
    const std::string b = Md5Hex("new b");
    Write(c.download / "sub/b.bin", "new b");
    WriteUpdateList({{"a.txt", a}, {"sub/b.bin", b}});
    if (c.lock_left) Write(lock_file_, "");
    disk.Fill();
    if (c.bytes_left > 0) {
      disk.Free();
      Write(root_ / ".filler/bytes", std::string(disk.FreeBytes() - c.bytes_left, 'f'));
    }
    const std::vector<std::string> options = {"--file=" + list_file_.string(), "--dir=" + c.download.string()};

    UpdateRun run = RunUpdate(options);
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output.rfind("update failed:", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("success"), std::string::npos) << run.output;
    EXPECT_EQ(Read(root_ / "a.txt"), "old a");
    EXPECT_FALSE(fs::exists(root_ / "sub/b.bin"));
    EXPECT_EQ(Read(version_list_), kOldVersionList);
    EXPECT_TRUE(fs::exists(list_file_));
    EXPECT_EQ(Read(c.download / "a.txt"), big);
    EXPECT_TRUE(ProductStarts().empty()) << "the product is not started after a failure";

    disk.Free();
    fs::remove(output_);
    run = RunUpdate(options);
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.output, "copy " + (c.download / "a.txt").string() + " success!\n" + "copy " +
                              (c.download / "sub/b.bin").string() + " success!\n" + kPrompt);
    EXPECT_EQ(Read(root_ / "a.txt"), big);
    EXPECT_EQ(Read(root_ / "sub/b.bin"), "new b");
    EXPECT_EQ(Read(version_list_), VersionListText({{"keep.txt", "k"}, {"a.txt", a}, {"sub\\/b.bin", b}}));
    EXPECT_FALSE(fs::exists(list_file_));
    EXPECT_FALSE(fs::exists(c.download));
    EXPECT_EQ(brelt_test::NamesIn(program_folder_), (std::vector<std::string>{"appdata", "update", "version.list"}));
    ExpectProductStartedAgain(0);
    for (const ProductStart& start : ProductStarts()) kill(start.pid, SIGKILL);
    fs::remove(output_);
  }
}

// Paths are bytes: a list and a download folder whose names are not UTF-8
// are the ones read, installed from and deleted.
TEST_F(UpdateProgramTest, ListPathsThatAreNotUtf8AreUsedAsTheyStand) {
  Write(version_list_, kOldVersionList);
  const fs::path list_file = app_data_ / "update\xFF.list";
  const fs::path download = app_data_ / "lastest\xFF\xFE";
  Write(download / "a.txt", "new a");
  Write(list_file, "{\"file\": {\"a.txt\": \"" + Md5Hex("new a") + "\"}}");

  const UpdateRun run = RunUpdate({"--file=" + list_file.string(), "--dir", download.string()});

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download / "a.txt").string() + " success!\n" + kPrompt);
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  EXPECT_FALSE(fs::exists(list_file));
  EXPECT_FALSE(fs::exists(download));
  EXPECT_TRUE(Boxes().empty());
  ExpectProductStartedAgain(0);
}

// Started from a shell by its bare name, found on the search path, in a
// working folder elsewhere: the updater still installs into its own
// installation and records there, and writes nothing where it was started.
TEST_F(UpdateProgramTest, StartedByItsBareNameItInstallsIntoItsOwnInstallation) {
  Write(version_list_, kOldVersionList);
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"a.txt", a}});
  const fs::path elsewhere = folder_ / "elsewhere";
  const fs::path working_folder = elsewhere / "work";
  fs::create_directories(working_folder);

  // env looks "update" up on the search path it is given, as a shell would.
  ChildOptions options("/usr/bin/env");
  options.arguments = {"update"};
  for (const std::string& argument : UsualOptions()) options.arguments.push_back(argument);
  options.working_folder = working_folder;
  const char* search_path = std::getenv("PATH");
  options.environment = {"PATH=" + program_folder_.string() + ":" + (search_path ? search_path : "/usr/bin:/bin"),
                         std::string(platform::kProcessWalkFolderVariable) + "=" + folder_.string(),
                         std::string(platform::kMessageBoxLogVariable) + "=" + box_log_.string()};
  options.standard_output = output_;
  options.standard_error = errors_;
  const UpdateRun run = Finish(guards_.emplace_back(options).pid());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, "copy " + (download_ / "a.txt").string() + " success!\n" + kPrompt);
  EXPECT_EQ(ReadIfPresent(root_ / "a.txt"), "new a");
  EXPECT_EQ(ReadIfPresent(version_list_), VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"}, {"a.txt", a}}));
  EXPECT_FALSE(fs::exists(list_file_));
  EXPECT_FALSE(fs::exists(download_));
  std::vector<std::string> left_elsewhere;
  for (const auto& entry : fs::recursive_directory_iterator(elsewhere)) {
    left_elsewhere.push_back(fs::relative(entry.path(), elsewhere).string());
  }
  EXPECT_EQ(left_elsewhere, std::vector<std::string>{"work"});
  ASSERT_TRUE(WaitUntil([&] { return ProductStarts().size() == 1; }, 30s));
  EXPECT_EQ(ProductStarts().back().working_folder, working_folder.string());
}

// SIGKILL at any moment of an update leaves every file old or new and the
// version list whole; the next run completes it and leaves no side file.
// Names of 249 bytes (83 CJK characters) are among the files, and so are
// files that become folders and folders that become files: each stands in
// its old shape with its old file or in its new shape with its new one.
TEST_F(UpdateProgramTest, KilledUpdateLeavesEveryFileOldOrNew) {
  std::string cjk;
  for (int i = 0; i < 83; ++i) cjk += "\xE6\x96\x87";
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("d" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".bin");
  names.push_back(cjk);
  names.push_back("d1/" + cjk);
  names.push_back("large.bin");
  const auto old_bytes = [](const std::string& name) { return "old " + name + std::string(5000, 'o'); };
  const auto new_bytes = [](const std::string& name) {
    return "new " + name + std::string(name == "large.bin" ? 8 << 20 : 9000, 'n');
  };
  std::vector<std::string> to_folders, to_files;  // old shapes: a file, a folder with old.bin
  for (int i = 0; i < 4; ++i) {
    to_folders.push_back("shape/f" + std::to_string(i));
    to_files.push_back("shape/g" + std::to_string(i));
  }
  std::string old_list = "{\"file\": {\"keep.txt\": \"k\"";
  for (const std::string& name : to_folders) old_list += ", \"" + name + "\": \"old\"";
  for (const std::string& name : to_files) old_list += ", \"" + name + "/old.bin\": \"old\"";
  old_list += "}}";
  const auto prepare = [&] {
    for (const std::string& name : names) {
      Write(root_ / name, old_bytes(name));
      Download(name, new_bytes(name));
    }
    fs::remove_all(root_ / "shape");
    for (const std::string& name : to_folders) {
      Write(root_ / name, old_bytes(name));
      Download(name + "/n.bin", new_bytes(name));
    }
    for (const std::string& name : to_files) {
      Write(root_ / name / "old.bin", old_bytes(name));
      Download(name, new_bytes(name));
    }
    Write(version_list_, old_list);
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& name : names) members.push_back({name, Md5Hex(new_bytes(name))});
    for (const std::string& name : to_folders) members.push_back({name + "/n.bin", Md5Hex(new_bytes(name))});
    for (const std::string& name : to_files) members.push_back({name, Md5Hex(new_bytes(name))});
    members.push_back({"fresh/only-new.txt", Download("fresh/only-new.txt", "only new")});
    WriteUpdateList(members);
  };
  const auto side_files = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().string());
    }
    return found;
  };

  prepare();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUpdate(UsualOptions()).status);
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(fs::exists(list_file_));
  const std::string new_list = Read(version_list_);

  for (int moment = 1; moment <= 5; ++moment) {
    prepare();
    fs::remove_all(root_ / "fresh");
    const pid_t update = StartUpdate(UsualOptions());
    std::this_thread::sleep_for(whole * moment / 6);
    kill(update, SIGKILL);
    ASSERT_TRUE(WaitForExit(update, 30s));

    SCOPED_TRACE("killed after " + std::to_string(moment) + "/6 of a run");
    for (const std::string& name : names) {
      const std::string now = Read(root_ / name);
      EXPECT_TRUE(now == old_bytes(name) || now == new_bytes(name)) << name;
    }
    for (const std::string& name : to_folders) {
      EXPECT_TRUE(fs::is_regular_file(root_ / name) ? Read(root_ / name) == old_bytes(name)
                                                    : Read(root_ / name / "n.bin") == new_bytes(name))
          << name;
    }
    for (const std::string& name : to_files) {
      EXPECT_TRUE(fs::is_regular_file(root_ / name) ? Read(root_ / name) == new_bytes(name)
                                                    : Read(root_ / name / "old.bin") == old_bytes(name))
          << name;
    }
    EXPECT_TRUE(!fs::exists(root_ / "fresh/only-new.txt") || Read(root_ / "fresh/only-new.txt") == "only new");
    const std::string list = Read(version_list_);
    EXPECT_TRUE(list == old_list || list == new_list) << list.substr(0, 200);

    ASSERT_TRUE(RunUpdate(UsualOptions()).status);
    for (const std::string& name : names) EXPECT_EQ(Read(root_ / name), new_bytes(name)) << name;
    for (const std::string& name : to_folders) EXPECT_EQ(Read(root_ / name / "n.bin"), new_bytes(name)) << name;
    for (const std::string& name : to_files) EXPECT_EQ(Read(root_ / name), new_bytes(name)) << name;
    EXPECT_EQ(Read(version_list_), new_list);
    EXPECT_FALSE(fs::exists(list_file_));
    EXPECT_EQ(side_files(), std::vector<std::string>());
  }
}

TEST_F(UpdateProgramTest, ProductThatCannotBeStartedIsReported) {
  fs::remove(root_ / "Tarvick3D");
  const UpdateRun run = RunUpdate(UsualOptions());

  ASSERT_TRUE(run.status);
  EXPECT_EQ(run.output, std::string("tarvick3d.exe start failed!\n") + kPrompt);
}

// An output whose reader has gone (update's output piped into a program that
// has ended) fails its writes; the update goes on to its end as it would with
// its output shown: installed, recorded, cleared up, the product started, and
// the exit code 0.
TEST_F(UpdateProgramTest, OutputWhoseReaderHasGoneDoesNotStopTheUpdate) {
  Write(version_list_, kOldVersionList);
  const std::string a = Download("a.txt", "new a");
  WriteUpdateList({{"a.txt", a}});
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  close(pipe_ends[0]);
  const std::string output = std::to_string(pipe_ends[1]);
  std::vector<std::string> arguments = UsualOptions();
  arguments.insert(arguments.begin(), {"-c", "exec \"$0\" \"$@\" >&" + output + " 2>&" + output,
                                       (program_folder_ / "update").string()});
  const UpdateRun run = Finish(StartProgram("/bin/sh", arguments, {}, {pipe_ends[1]}));
  close(pipe_ends[1]);

  ASSERT_TRUE(run.status);
  EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0)
      << (WIFSIGNALED(*run.status) ? strsignal(WTERMSIG(*run.status)) : "");
  EXPECT_EQ(Read(root_ / "a.txt"), "new a");
  EXPECT_EQ(Read(version_list_), VersionListText({{"keep.txt", "k"}, {"sub\\/b.bin", "old-b"}, {"a.txt", a}}));
  EXPECT_FALSE(fs::exists(list_file_));
  EXPECT_FALSE(fs::exists(download_));
  ExpectProductStartedAgain(0);
  // The product gets the default action for SIGPIPE back.
  const std::string status = ReadIfPresent("/proc/" + std::to_string(ProductStarts().back().pid) + "/status");
  const size_t ignored = status.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos);
  EXPECT_EQ(std::stoull(status.substr(ignored + 8, 16), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u);
}

}  // namespace
