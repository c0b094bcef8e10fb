// The check that keeps outside names inside their folder.
#include "services/contained_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ContainedNameTest, RefusesNamesThatLeaveOrCutShort) {
  using namespace std::string_literals;
  // Backslash separates steps as "/" does; "a/../../b" climbs above the folder while "..a/b.."
  // holds no ".." step; a NUL cuts the name short; and a name that means the folder itself ("",
  // ".", "./") leaves, though "./a" stays.
  const struct {
    std::string name;
    bool leaves;
  } cases[] = {
      {"a.txt", false},      {"sub/dir/b.bin", false}, {"..a/b..", false},   {"x/./y", false},
      {"", true},            {"/etc/passwd", true},    {"\\\\server\\x", true}, {"..", true},
      {"a/../../b", true},   {"a\\..\\b", true},       {"f\0zz"s, true},     {"dir/\0"s, true},
      {".", true},           {"./", true},             {".\\.", true},        {"./a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bx::LeavesItsFolder(c.name), c.leaves) << c.name;
}

}  // namespace
