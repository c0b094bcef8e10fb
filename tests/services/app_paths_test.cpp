// The program folder comes from the program's own path: absolute or relative,
// with "." and ".." steps, through symbolic links.
#include "services/app_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/current_folder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::CurrentFolder;
using brelt_test::TempFolder;

class AppPathsTest : public ::testing::Test {
 protected:
  // The temp folder may itself lie behind a link; compare against its real path.
  fs::path Real() const { return fs::canonical(folder_.path().string()); }
  static fs::path ProgramFolderOf(const std::string& program_path) {
    AppPaths::SetRoot(program_path);
    return AppPaths::GetInstance()->programFolder;
  }
  TempFolder folder_;
};

TEST_F(AppPathsTest, AbsoluteProgramPathWithNonAsciiNames) {
  const fs::path folder = Real() / "Programme \xC3\xBC\xE4\xB8\xAD";
  fs::create_directories(folder);
  EXPECT_EQ(ProgramFolderOf((folder / "brelt").string()), folder);
  EXPECT_EQ(AppPaths::GetInstance()->programPath, (folder / "brelt").string());
}

TEST_F(AppPathsTest, RelativeProgramPathsResolveAgainstTheCurrentFolder) {
  fs::create_directories(Real() / "sub");
  CurrentFolder here(Real());
  EXPECT_EQ(ProgramFolderOf("brelt"), Real());
  EXPECT_EQ(ProgramFolderOf("./sub/../brelt"), Real());
  EXPECT_EQ(ProgramFolderOf("sub/brelt"), Real() / "sub");
}

TEST_F(AppPathsTest, ProgramPathThroughALinkedFolderGivesTheTarget) {
  fs::create_directories(Real() / "real" / "brelt");
  fs::create_directory_symlink(Real() / "real" / "brelt", Real() / "link");
  EXPECT_EQ(ProgramFolderOf((Real() / "link" / "brelt").string()), Real() / "real" / "brelt");
}

TEST_F(AppPathsTest, StartFolderIsAbsolute) {
  EXPECT_TRUE(AppPaths::GetInstance()->startFolder.is_absolute());
}

TEST_F(AppPathsTest, NormalizePathSteps) {
  const fs::path base = Real();
  fs::create_directories(base / "a");
  fs::create_directories(base / "b" / "c");
  fs::create_directory_symlink(base / "b" / "c", base / "a" / "abs");
  fs::create_directory_symlink("../b/c", base / "a" / "rel");
  struct Case {
    fs::path input;
    fs::path expected;
  } cases[] = {
      {base / "a" / "." / "x", base / "a" / "x"},
      {base / "a" / ".." / "a" / "x", base / "a" / "x"},
      {base / "a" / "abs" / "f", base / "b" / "c" / "f"},
      // ".." after a linked folder steps up from the link's target.
      {base / "a" / "abs" / ".." / "f", base / "b" / "f"},
      // A relative link target is taken from the link's own folder.
      {base / "a" / "rel" / "f", base / "b" / "c" / "f"},
      {"x/../y", "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.input), c.expected) << c.input;
}

}  // namespace
