// The partial files that downloads leave beside their targets, and downloads
// run in a child process that the test can kill while their partial file is
// there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brelt_test {

// The partial files (".part-" and 16 hexadecimal digits) in `folder` and the folders below it, as
// sorted paths relative to `folder`; links are not followed.
std::vector<std::string> PartialFilesBelow(const std::filesystem::path& folder);

// Forks a child that runs `download` and ends with status 0 when it returns
// true, and returns the child's pid once one more partial file is below
// `folder` than before (the caller's server holds the answer back, so the
// file stays for as long as the test needs); -1 when none came within 20 s.
pid_t StartDownloadInAChild(const std::filesystem::path& folder, const std::function<bool()>& download);
// StartDownloadInAChild, and then the child is killed with SIGKILL and
// reaped, leaving its partial file; false when it never made one.
bool KillDownloadInAChild(const std::filesystem::path& folder, const std::function<bool()>& download);

}  // namespace brelt_test
