// The stand-in default browser of end-to-end tests.
#include "tests/e2e/support/stand_in_browser.h"

#include <filesystem>
#include <chrono>
#include <cstdlib>

#include "tests/support/wait_until.h"

namespace brelt_test {

namespace fs = std::filesystem;

StandInBrowser::StandInBrowser(const std::string& arguments, bool installed, bool with_folder) {
  program_ = folder_ / "bin/stand-in browser";
  // One run's record is appended in one write, so that a reader never sees
  // its first arguments without the rest (the "x" keeps the last newline).
  WriteFile(program_, "#!/bin/sh\n[ $# -gt 0 ] || exit 0\nrecord=$(printf '[%s]\\n' \"$@\"; printf x)\nprintf '%s' \"${record%x}\" >> '" +
                          (folder_ / "opened.txt") + "'\n");
  fs::permissions(program_, fs::perms::owner_all);
  WriteFile(folder_.path() / "config/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/http=standin-browser.desktop\n");
  WriteFile(folder_.path() / "data/applications/standin-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Stand-in Browser\nExec=\"" +
                (with_folder ? program_ : fs::path(program_).filename().string()) +
                (installed ? "" : ".missing") + "\" " + arguments +
                "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  // The machine's shared data (GSettings schemas, the MIME database) without
  // its applications: no browser of the machine takes part.
  fs::create_directories(folder_.path() / "system");
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/share")) {
    if (entry.path().filename() != "applications") {
      fs::create_symlink(entry.path(), folder_.path() / "system" / entry.path().filename());
    }
  }
  Set("XDG_CONFIG_HOME", folder_ / "config");
  Set("XDG_DATA_HOME", folder_ / "data");
  Set("XDG_CONFIG_DIRS", folder_ / "system");
  Set("XDG_DATA_DIRS", folder_ / "system");
}

StandInBrowser::~StandInBrowser() {
  for (const auto& [name, value] : saved_) {
    value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
  }
}

void StandInBrowser::Set(const std::string& name, const std::string& value) {
  const char* old = getenv(name.c_str());
  saved_.emplace_back(name, old ? old : "");
  setenv(name.c_str(), value.c_str(), 1);
}

std::string StandInBrowser::Opened() const {
  return fs::exists(folder_ / "opened.txt") ? ReadFile(folder_ / "opened.txt") : "";
}

std::string StandInBrowser::WaitForOpened() const {
  WaitUntil([this] { return !Opened().empty(); }, std::chrono::seconds(20), std::chrono::milliseconds(100));
  return Opened();
}

}  // namespace brelt_test
