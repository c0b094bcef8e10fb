// Times `brelt genversioninfo` over a warm folder of many files against the
// same digests by md5sum, one md5sum per core over an equal share of the
// files, all at once; checks that both give the same digests and reports the
// best of several runs of each, interleaved, and their ratio (ours / md5sum).
//
//   genversioninfo_bench [FILES] [KILOBYTES_PER_FILE] [RUNS]
// Boost's JSON parser still includes the old bind header; keep its global
// placeholders without the deprecation note.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "tests/support/best_time.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Digests = std::map<std::string, std::string>;

std::vector<std::string> MakeTree(const fs::path& root, int files, int kilobytes) {
  std::vector<std::string> names;
  std::string block;
  for (int i = 0; i < files; ++i) {
    block.resize(static_cast<size_t>(kilobytes) * 1024 + static_cast<size_t>(i % 977));
    for (size_t b = 0; b < block.size(); ++b) block[b] = static_cast<char>((b * 131 + i) & 0xff);
    const std::string name = "dir" + std::to_string(i % 37) + "/file" + std::to_string(i) + ".bin";
    brelt_test::WriteFile(root / name, block);
    names.push_back(name);
  }
  return names;
}

Digests GenVersionInfo(const fs::path& tree, const fs::path& scratch) {
  platform::ChildLaunch launch;
  launch.program = std::string(BRELT_PROGRAM_DIR) + "/brelt";
  launch.arguments = {"genversioninfo", "--dir=" + tree.string(), "--out=" + (scratch / "version.list").string()};
  launch.standard_output_file = (scratch / "brelt.out").string();
  launch.standard_error_file = (scratch / "brelt.err").string();
  if (platform::ChildProcess::Start(launch).Wait() != 0) throw std::runtime_error("genversioninfo failed");
  boost::property_tree::ptree list;
  boost::property_tree::read_json((scratch / "version.list").string(), list);
  Digests digests;
  for (const auto& member : list.get_child("file")) digests[member.first] = member.second.data();
  return digests;
}

// One md5sum per core, each over its share of the files, run side by side.
Digests Md5sumOnEveryCore(const fs::path& tree, const std::vector<std::string>& names, const fs::path& scratch) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<platform::ChildProcess> running;
  std::vector<std::string> outputs;
  for (size_t core = 0; core < cores; ++core) {
    platform::ChildLaunch launch;
    launch.program = "/usr/bin/md5sum";
    launch.working_folder = tree.string();
    for (size_t i = core; i < names.size(); i += cores) launch.arguments.push_back(names[i]);
    launch.standard_output_file = (scratch / ("md5sum" + std::to_string(core) + ".out")).string();
    launch.standard_error_file = (scratch / "md5sum.err").string();
    outputs.push_back(launch.standard_output_file);
    running.push_back(platform::ChildProcess::Start(launch));
  }
  for (platform::ChildProcess& child : running) {
    if (child.Wait() != 0) throw std::runtime_error("md5sum failed");
  }
  Digests digests;
  for (const std::string& output : outputs) {
    std::istringstream lines(brelt_test::ReadFile(output));
    for (std::string line; std::getline(lines, line);) digests[line.substr(34)] = line.substr(0, 32);
  }
  return digests;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 512;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  brelt_test::TempFolder folder;
  const fs::path tree = folder.path() / "tree";
  const std::vector<std::string> names = MakeTree(tree, files, kilobytes);

  // Warms the page cache and checks that both give the same digests.
  if (GenVersionInfo(tree, folder.path()) != Md5sumOnEveryCore(tree, names, folder.path())) {
    std::cerr << "digests differ from md5sum\n";
    return 1;
  }
  double ours = 1e30, reference = 1e30;
  for (int i = 0; i < runs; ++i) {
    ours = std::min(ours, brelt_test::BestSeconds(1, [&] { GenVersionInfo(tree, folder.path()); }));
    reference = std::min(reference, brelt_test::BestSeconds(1, [&] { Md5sumOnEveryCore(tree, names, folder.path()); }));
  }
  std::cout << "files: " << files << ", about " << files * (kilobytes + 0.5) / 1024.0 << " MB, best of " << runs
            << ", " << std::thread::hardware_concurrency() << " cores\n"
            << "brelt genversioninfo: " << ours << " s\n"
            << "md5sum on every core: " << reference << " s\n"
            << "ratio (ours / md5sum): " << ours / reference << std::endl;
  return 0;
}
