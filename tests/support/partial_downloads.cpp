// Partial files below a folder, and downloads in a forked child.
#include "tests/support/partial_downloads.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/wait_until.h"

namespace brelt_test {

namespace fs = std::filesystem;

namespace {

// ".part-" and 16 lower-case hexadecimal digits.
bool IsPartialFileName(const std::string& name) {
  // The length test comes first, so only names of exactly 22 characters reach the prefix and digit
  // checks; ".part-0123456789abcdef" passes, while an upper-case digit or a seventeenth one fails.
  const std::string prefix = ".part-";
  return name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0 &&
         name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

}  // namespace

std::vector<std::string> PartialFilesBelow(const fs::path& folder) {
  std::vector<std::string> partial;
  std::error_code error;  // a folder that is not there holds none
  // The walk stops at the first error, so a folder that is missing or cannot be read yields what
  // was found up to then rather than failing.
  for (fs::recursive_directory_iterator below(folder, error), end; !error && below != end; below.increment(error)) {
    if (IsPartialFileName(below->path().filename().string())) {
      partial.push_back(below->path().lexically_relative(folder).string());
    }
  }
  // Sorting makes the result independent of the order the directory hands out entries.
  std::sort(partial.begin(), partial.end());
  return partial;
}

pid_t StartDownloadInAChild(const fs::path& folder, const std::function<bool()>& download) {
  // Counting beforehand lets partial files left by earlier downloads stand, so the wait below
  // needs a new one.
  const size_t before = PartialFilesBelow(folder).size();
  const pid_t child = fork();
  // _exit skips the atexit handlers and the stdio flush copied from the parent.
  if (child == 0) _exit(download() ? 0 : 1);
  if (child < 0) return -1;
  if (WaitUntil([&] { return PartialFilesBelow(folder).size() > before; }, std::chrono::seconds(20))) return child;
  // On timeout the child is killed and reaped, so no zombie is left behind.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

bool KillDownloadInAChild(const fs::path& folder, const std::function<bool()>& download) {
  const pid_t child = StartDownloadInAChild(folder, download);
  if (child < 0) return false;
  // SIGKILL gives the download no chance to remove its partial file, so it stays below `folder`.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return true;
}

}  // namespace brelt_test
