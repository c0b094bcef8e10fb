// The MD5 digests of many files at once, on as many threads as the machine has
// cores: a release folder of thousands of files is digested at the speed of
// the disk instead of one core.
#pragma once

#include <string>
#include <vector>

// The hex digest of each file's raw bytes, in the order of `paths`; on fewer
// threads, down to the calling one, when the process may start no more. Throws
// std::runtime_error (the first failure met) when a file cannot be read.
std::vector<std::string> Md5HexOfFiles(const std::vector<std::string>& paths);
