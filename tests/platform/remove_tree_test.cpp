// Removing a folder tree: deeper than the open-file limit and than the
// longest path, wide, full of links and special files, with a disk mounted
// in it. Nothing outside the tree goes, and what cannot go is reported.
#include "platform/remove_tree.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "tests/support/deep_tree.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

TEST(RemoveTree, DeepAndWideTreesGoUnderALowOpenFileLimit) {
  brelt_test::TempFolder temp;
  const fs::path deep = temp.path() / "deep";
  fs::create_directory(deep);
  // 1,000 levels of the longest name: paths of 250 KiB, 16 times as many
  // levels as files may be open.
  brelt_test::MakeFolderChain(deep, 1000, std::string(255, 'n'));
  const fs::path wide = temp.path() / "wide";
  fs::create_directory(wide);
  const int wide_folder = open(wide.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(wide_folder, 0);
  for (int i = 0; i < 50000; ++i) {
    const std::string name = std::to_string(i);
    const int made = i % 1000 == 0 ? mkdirat(wide_folder, name.c_str(), 0755)
                                   : mknodat(wide_folder, name.c_str(), S_IFREG | 0644, 0);
    ASSERT_EQ(0, made) << name;
  }
  close(wide_folder);
  {
    const brelt_test::OpenFileLimit limit(60);
    for (const fs::path& tree : {deep, wide}) {
      std::error_code error;
      platform::RemoveTree(tree, error);
      EXPECT_FALSE(error) << tree << ": " << error.message();
    }
  }
  EXPECT_EQ(std::vector<std::string>(), brelt_test::NamesIn(temp.path()));
}

// Links to the tree's own folders, to each other, to the system's folders and
// devices, to nothing and to a folder outside go without what they name; a
// hard link goes without its file; FIFOs, sockets and devices are removed,
// never opened. Also deep down, where the walk climbs back up through "..".
TEST(RemoveTree, NothingBehindALinkOrASpecialFileGoes) {
  brelt_test::TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  WriteFile(outside / "precious", "precious");
  WriteFile(temp.path() / "hard-linked", "mine");
  const fs::path tree = temp.path() / "tree";
  fs::create_directory(tree);
  brelt_test::MakeFolderChain(tree, 40, "d");
  fs::path bottom = tree;
  for (int i = 0; i < 40; ++i) bottom /= "d";
  for (const fs::path& folder : {tree, tree / "d/d/d", bottom}) {
    fs::create_symlink(tree, folder / "to-top");
    fs::create_symlink("..", folder / "to-parent");
    fs::create_symlink("self", folder / "self");
    fs::create_symlink("other", folder / "one");
    fs::create_symlink("one", folder / "other");
    fs::create_symlink("/", folder / "to-root");
    fs::create_symlink("/proc", folder / "to-proc");
    fs::create_symlink("/dev/zero", folder / "to-zero");
    fs::create_symlink(folder / "nothing", folder / "dangling");
    fs::create_symlink(outside, folder / "to-outside");
    fs::create_hard_link(temp.path() / "hard-linked", folder / "hard-link");
    ASSERT_EQ(0, mkfifo((folder / "fifo").c_str(), 0600));
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_name = "socket-" + std::to_string(folder.string().size());
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (temp.path() / socket_name).c_str());
    ASSERT_EQ(0, bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    close(socket_fd);
    fs::rename(temp.path() / socket_name, folder / "socket");
    if (mknod((folder / "device").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
      fs::create_symlink("/dev/zero", folder / "device");  // only the right to make devices is missing
    }
  }

  platform::RemoveTree(tree);

  EXPECT_EQ((std::vector<std::string>{"hard-linked", "outside"}), brelt_test::NamesIn(temp.path()));
  EXPECT_EQ("precious", ReadFile(outside / "precious"));
  EXPECT_EQ("mine", ReadFile(temp.path() / "hard-linked"));
  EXPECT_EQ(1u, fs::hard_link_count(temp.path() / "hard-linked"));
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

// A folder bound at another place in the tree (needs the right to mount).
class BindMount {
 public:
  BindMount(const fs::path& folder, const fs::path& at) : at_(at) {
    mounted_ = mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted_) why_not_ = std::string("cannot bind a folder: ") + std::strerror(errno);
  }
  ~BindMount() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_not_;
};

// A file system mounted in the tree is not ours to empty, nor a folder of the
// same one bound there: what they hold stays, and the failure names the mount
// point. Once the mount is gone, the removal goes through.
TEST(RemoveTree, AFileSystemOrFolderMountedInTheTreeIsNotEntered) {
  brelt_test::TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  const fs::path outside = temp.path() / "outside";
  WriteFile(outside / "theirs", "theirs");
  for (const bool bound : {false, true}) {
    WriteFile(tree / "sub/mine", "mine");
    fs::create_directories(tree / "sub/mounted");
    {
      std::optional<brelt_test::SmallDisk> disk;
      std::optional<BindMount> bind;
      if (bound) {
        bind.emplace(outside, tree / "sub/mounted");
        if (!bind->mounted()) GTEST_SKIP() << bind->why_not();
      } else {
        disk.emplace(64 * 1024, 100, tree / "sub/mounted");
        if (!disk->mounted()) GTEST_SKIP() << disk->why_not();
        WriteFile(disk->path() / "theirs", "theirs");
      }

      std::error_code error;
      platform::RemoveTree(tree, error);

      EXPECT_EQ(EBUSY, error.value()) << bound << ": " << error.message();
      EXPECT_TRUE(fs::exists(tree / "sub/mounted/theirs")) << bound;
      try {
        platform::RemoveTree(tree);
        ADD_FAILURE() << "removed a mount point";
      } catch (const fs::filesystem_error& failure) {
        EXPECT_EQ(tree / "sub/mounted", failure.path1()) << bound;
      }
    }
    platform::RemoveTree(tree);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree))) << bound;
  }
  EXPECT_EQ("theirs", ReadFile(outside / "theirs"));
}

// A folder in the middle that its owner may neither list nor enter stops the
// removal with an error that names it (shown by a child that is not root,
// since root passes every such check); the next removal with the right to
// enter it takes it all.
TEST(RemoveTree, AFolderThatMayNotBeEnteredIsReported) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the tree to another user";
  brelt_test::TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  WriteFile(tree / "open/locked/inner/file", "inner");
  const uid_t nobody = 65534;
  for (const fs::path& entry : {tree, tree / "open", tree / "open/locked", tree / "open/locked/inner",
                                tree / "open/locked/inner/file"}) {
    ASSERT_EQ(0, chown(entry.c_str(), nobody, nobody)) << entry;
  }
  fs::permissions(temp.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(tree / "open/locked", fs::perms::none);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0) _exit(100);
    std::error_code error;
    platform::RemoveTree(tree, error);
    _exit(error.value() == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(100, WEXITSTATUS(status)) << "cannot become another user";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the failure is EACCES";
  EXPECT_EQ("inner", ReadFile(tree / "open/locked/inner/file"));

  platform::RemoveTree(tree);
  EXPECT_FALSE(fs::exists(tree));
}

// What the path itself names: nothing (no error), a file, a folder given with
// a trailing separator, a link to a folder (the link goes, the folder stays).
TEST(RemoveTree, ThePathItselfIsTakenAsItStands) {
  brelt_test::TempFolder temp;
  WriteFile(temp.path() / "file", "file");
  WriteFile(temp.path() / "folder/inner", "inner");
  WriteFile(temp.path() / "kept/inner", "kept");
  fs::create_symlink(temp.path() / "kept", temp.path() / "link");
  for (const std::string name : {"nothing", "file", "folder/", "link"}) {
    std::error_code error;
    platform::RemoveTree(temp.path() / name, error);
    EXPECT_FALSE(error) << name << ": " << error.message();
  }
  EXPECT_EQ(std::vector<std::string>{"kept"}, brelt_test::NamesIn(temp.path()));
  EXPECT_EQ("kept", ReadFile(temp.path() / "kept/inner"));
  std::error_code error;
  platform::RemoveTree(temp.path() / "kept/..", error);
  EXPECT_EQ(EINVAL, error.value()) << "a path that names a folder through \"..\" is refused";
}

}  // namespace
