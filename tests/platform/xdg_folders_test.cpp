// XDG folder variables keep absolute folders only; a list keeps its absolute
// entries in their order.
#include "platform/xdg_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"

namespace platform {
namespace {

// Gives nullopt for an unset variable, so a case that expects nullopt passes only when the
// variable was removed, not when it was left set but empty.
std::optional<std::string> Value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(XdgFolders, RelativeFoldersAreDroppedAndAbsoluteOnesKept) {
  struct Case {
    const char* name;
    std::string value;
    std::optional<std::string> kept;
  };
  // A list keeps its absolute entries in order: "share::/usr/local/share:.:/usr/share" loses
  // "share", the empty entry and "." and becomes "/usr/local/share:/usr/share"; a list with none
  // left, as "etc/xdg:", is removed like an empty or relative single folder.
  const std::vector<Case> cases = {
      {"XDG_CONFIG_HOME", "/home/u/.config", "/home/u/.config"},
      {"XDG_DATA_HOME", "data", std::nullopt},
      {"XDG_CACHE_HOME", "", std::nullopt},
      {"XDG_STATE_HOME", "./state", std::nullopt},
      {"XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000"},
      {"XDG_DATA_DIRS", "share::/usr/local/share:.:/usr/share", "/usr/local/share:/usr/share"},
      {"XDG_CONFIG_DIRS", "etc/xdg:", std::nullopt},
  };
  std::vector<std::unique_ptr<brelt_test::ScopedEnvironment>> set;
  for (const Case& c : cases) set.push_back(std::make_unique<brelt_test::ScopedEnvironment>(c.name, c.value));
  DropRelativeXdgFolders();
  for (const Case& c : cases) EXPECT_EQ(Value(c.name), c.kept) << c.name << "=" << c.value;
}

}  // namespace
}  // namespace platform
