// Digests a generated tree of many files with Md5HexOfFile and with md5sum,
// checks that both agree, and reports the best of several runs of each and
// their ratio (ours / md5sum; below 1 means faster).
//
//   md5_bench [FILES] [KILOBYTES_PER_FILE] [RUNS]
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/child_process.h"
#include "services/md5.h"
#include "tests/support/best_time.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
// Lengths vary with i % 977, so files differ in size and content. With 64 KB and i = 1000, for
// example, a file holds 65536 + 23 bytes. Files are spread over 37 subfolders. The returned path
// strings become the map keys on both sides.
std::vector<std::string> MakeTree(const fs::path& root, int files, int kilobytes) {
  std::vector<std::string> paths;
  std::string block;
  for (int i = 0; i < files; ++i) {
    block.resize(static_cast<size_t>(kilobytes) * 1024 + static_cast<size_t>(i % 977));
    for (size_t b = 0; b < block.size(); ++b) block[b] = static_cast<char>((b * 131 + i) & 0xff);
    fs::path file = root / ("dir" + std::to_string(i % 37)) / ("file" + std::to_string(i) + ".bin");
    brelt_test::WriteFile(file, block);
    paths.push_back(file.string());
  }
  return paths;
}

// Keys are the same path strings that md5sum prints back, so the two maps compare entry by entry.
std::map<std::string, std::string> OursOnce(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> digests;
  for (const std::string& path : paths) digests[path] = Md5HexOfFile(path);
  return digests;
}

// A single md5sum process receives every path as an argument.
std::map<std::string, std::string> Md5sumOnce(const std::vector<std::string>& paths,
                                              const fs::path& scratch) {
  platform::ChildLaunch launch;
  launch.program = "/usr/bin/md5sum";
  launch.arguments = paths;
  launch.standard_output_file = (scratch / "md5sum.out").string();
  launch.standard_error_file = (scratch / "md5sum.err").string();
  if (platform::ChildProcess::Start(launch).Wait() != 0) throw std::runtime_error("md5sum failed");
  std::map<std::string, std::string> digests;
  std::istringstream lines(brelt_test::ReadFile(launch.standard_output_file));
  // Each md5sum line is the 32-character hex digest, two separator characters and then the name,
  // so the name starts at offset 34.
  for (std::string line; std::getline(lines, line);) digests[line.substr(34)] = line.substr(0, 32);
  return digests;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 64;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  brelt_test::TempFolder folder;
  std::vector<std::string> paths = MakeTree(folder.path() / "tree", files, kilobytes);

  // Warm the page cache and check that both give the same digests.
  if (OursOnce(paths) != Md5sumOnce(paths, folder.path())) {
    std::cerr << "digests differ from md5sum\n";
    return 1;
  }
  const double ours = brelt_test::BestSeconds(runs, [&] { OursOnce(paths); });
  const double reference = brelt_test::BestSeconds(runs, [&] { Md5sumOnce(paths, folder.path()); });
  // The i % 977 extra bytes average about half a kilobyte per file. With 2000 files of 64 KB this
  // gives 2000 × 64.5 / 1024 ≈ 126 MB.
  const double megabytes = files * (kilobytes + 0.5) / 1024.0;
  std::cout << "files: " << files << ", about " << megabytes << " MB, best of " << runs << "\n"
            << "Md5HexOfFile: " << ours << " s\n"
            << "md5sum:       " << reference << " s\n"
            << "ratio (ours / md5sum): " << ours / reference << std::endl;
  return 0;
}
