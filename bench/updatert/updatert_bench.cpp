// The browser's update download of many files from the loopback test server
// (DownloadUpdate: each file fetched, its MD5 checked, update.list rewritten)
// against one run of the curl program fetching the same files, and reports
// the best of several runs of each and their ratio (ours / curl; below 1
// means faster).
//
//   updatert_bench [FILES] [KILOBYTES_PER_FILE] [RUNS]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/child_process.h"
#include "platform/message_box.h"
#include "services/md5.h"
#include "shell/browser/update_download.h"
#include "tests/support/best_time.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 500;
  const size_t kilobytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  brelt_test::TempFolder folder;
  const fs::path root = folder.path().string();
  platform::ScopedMessageBoxRecorder boxes;  // a box would be a failure; none may wait for a click

  std::string list = "{\"file\": {";
  std::vector<std::string> keys;
  for (int i = 0; i < files; ++i) {
    std::string bytes(kilobytes * 1024, '\0');
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>((j * 7919 + i) >> 3);
    keys.push_back("data/" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".bin");
    brelt_test::WriteFile((root / "site/release" / keys.back()).string(), bytes);
    list += (i ? ", \"" : "\"") + keys.back() + "\": \"" + Md5Hex(bytes) + "\"";
  }
  brelt_test::HttpTestServer server((root / "site").string());
  list += "}, \"downloadurl\": \"" + server.Url("/release") + "\"}";
  const fs::path program = root / "brelt";
  const fs::path update_list = program / "appdata/update.list";

  auto ours = [&] {
    brelt_test::WriteFile(update_list.string(), list);
    const UpdateDownloadResult result = DownloadUpdate({program, update_list});
    if (!result.start_updater) throw std::runtime_error("the update download failed: " + result.text);
  };
  auto reference = [&] {
    platform::ChildLaunch launch;
    launch.program = std::string(BRELT_PROGRAM_DIR) + "/curl";
    launch.arguments = {"-s", "-f", "--create-dirs"};
    for (const std::string& key : keys) {
      launch.arguments.insert(launch.arguments.end(),
                              {"-o", (root / "reference" / key).string(), server.Url("/release/" + key)});
    }
    launch.standard_output_file = (root / "curl.out").string();
    launch.standard_error_file = (root / "curl.err").string();
    if (platform::ChildProcess::Start(launch).Wait() != 0) throw std::runtime_error("curl failed");
  };
  ours();
  reference();
  for (const std::string& key : keys) {
    const std::string served = brelt_test::ReadFile((root / "site/release" / key).string());
    if (brelt_test::ReadFile((root / "reference" / key).string()) != served) {
      std::cerr << "curl's copy of " << key << " differs from the served file\n";
      return 1;
    }
  }
  const double ours_seconds = brelt_test::BestSeconds(runs, ours);
  const double reference_seconds = brelt_test::BestSeconds(runs, reference);
  std::cout << files << " files of " << kilobytes << " KB from 127.0.0.1, best of " << runs << "\n"
            << "update download (DownloadUpdate): " << ours_seconds << " s\n"
            << "curl program, one run:            " << reference_seconds << " s\n"
            << "ratio (ours / curl): " << ours_seconds / reference_seconds << std::endl;
  return 0;
}
