// Fetches ITEMS room items of about KILOBYTES each (an archive made with 7za
// holding <id>.sh3d of random bytes and <id>.json) from the loopback test
// server with ContentDownload, into a target folder and the room cache:
//   cold:  empty target and cache; against curl, then "7za x" into the target
//          and into the cache, for each item, by hand;
//   cache: empty target, full cache (no request); against cp of the two files
//          of each item, by hand.
// Reports the best of RUNS for each and the ratios (ours / by hand).
//
//   content_bench [ITEMS] [KILOBYTES] [RUNS]
#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <random>

#include "platform/child_process.h"
#include "services/app_paths.h"
#include "services/content_download.h"
#include "tests/support/best_time.h"
#include "tests/support/current_folder.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs one helper program with its output thrown away and throws if it exits non-zero. A failed
// curl, 7za or cp therefore stops the bench instead of timing a run that did less work.
void RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  platform::ChildLaunch launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.standard_output_file = "/dev/null";
  launch.standard_error_file = "/dev/null";
  if (platform::ChildProcess::Start(launch).Wait() != 0) throw std::runtime_error(program + " failed");
}

// The folder need not exist beforehand: it is deleted with everything in it and made again empty,
// so each timed run starts from the state its scenario needs.
void Empty(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

// Only checks that both files of each item exist; their contents are not compared.
void Check(const fs::path& folder, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (!fs::exists(folder / (id + ".sh3d")) || !fs::exists(folder / (id + ".json"))) {
      throw std::runtime_error("item " + id + " missing in " + folder.string());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : 200;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 1024;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  AppPaths::SetRoot(std::string(BRELT_PROGRAM_DIR) + "/brelt");
  const std::string seven_zip = std::string(BRELT_PROGRAM_DIR) + "/7za";
  const std::string curl = std::string(BRELT_PROGRAM_DIR) + "/curl";

  brelt_test::TempFolder work;
  brelt_test::CurrentFolder here(work.path());
  const fs::path served = work.path() / "served/rooms";
  const fs::path source = work.path() / "source";
  fs::create_directories(served);
  // The fixed seed makes the served archives hold the same bytes on every invocation, so timings
  // from separate invocations stay comparable.
  std::mt19937 random(7);
  std::vector<std::string> ids;
  for (int i = 0; i < items; ++i) {
    const std::string id = "item-" + std::to_string(i);
    ids.push_back(id);
    // Emptied for each item so that the "*" passed to 7za picks up only this item's two files.
    Empty(source);
    // For the default 1024 this is 1,048,576 bytes. Random bytes barely compress, so each archive
    // stays about this size.
    std::string bytes(static_cast<size_t>(kilobytes) * 1024, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    brelt_test::WriteFile(source / (id + ".sh3d"), bytes);
    brelt_test::WriteFile(source / (id + ".json"), "{\"id\": \"" + id + "\"}");
    // Each item becomes served/rooms/<id>.zip, which the server below serves at /rooms/<id>.zip.
    RunProgram(seven_zip, {"a", "-tzip", (served / (id + ".zip")).string(), (source / "*").string()});
  }
  brelt_test::HttpTestServer server((work.path() / "served").string());
  const std::string url = server.Url("/rooms");
  const fs::path target = work.path() / "target";
  const fs::path cache = work.path() / "roomlib";

  auto ours_cold = [&] {
    Empty(target);
    // The cache is removed rather than emptied, so every cold run must create it as well as fill
    // it.
    fs::remove_all(cache);
    ContentDownloadResult result = ContentDownload(url, target, cache, "room").Run(ids);
    // A cold run counts only if every item was actually downloaded.
    if (result.fetched.size() != ids.size()) throw std::runtime_error("a download failed");
  };
  auto hand_cold = [&] {
    Empty(target);
    Empty(cache);
    for (const std::string& id : ids) {
      const std::string archive = (target / (id + ".zip")).string();
      // With -f, curl exits non-zero on an HTTP error, so RunProgram throws instead of letting 7za
      // unpack an error page.
      RunProgram(curl, {"-s", "-f", "-o", archive, url + "/" + id + ".zip"});
      RunProgram(seven_zip, {"-y", "x", "-o" + target.string(), archive});
      // The one download is unpacked twice so that the manual path writes both target and cache,
      // as ContentDownload does.
      RunProgram(seven_zip, {"-y", "x", "-o" + cache.string(), archive});
      fs::remove(archive);
    }
  };
  auto ours_cached = [&] {
    Empty(target);
    ContentDownloadResult result = ContentDownload(url, target, cache, "room").Run(ids);
    // Every item must succeed and none may be fetched, otherwise this run was not served from the
    // cache.
    if (result.successes != ids.size() || !result.fetched.empty()) throw std::runtime_error("not from the cache");
  };
  auto hand_cached = [&] {
    Empty(target);
    for (const std::string& id : ids) {
      RunProgram("/bin/cp", {(cache / (id + ".sh3d")).string(), (cache / (id + ".json")).string(), target.string()});
    }
  };

  // The cold manual runs go first. The last ours_cold run then leaves a full cache for both cached
  // scenarios. The request count is taken right after the cold runs, so any request made during
  // the cached runs shows up as a difference.
  const double hand_cold_seconds = brelt_test::BestSeconds(runs, hand_cold);
  Check(target, ids);
  const double ours_cold_seconds = brelt_test::BestSeconds(runs, ours_cold);
  Check(target, ids);
  Check(cache, ids);
  const size_t requests = server.Requests().size();
  const double hand_cached_seconds = brelt_test::BestSeconds(runs, hand_cached);
  const double ours_cached_seconds = brelt_test::BestSeconds(runs, ours_cached);
  Check(target, ids);
  if (server.Requests().size() != requests) throw std::runtime_error("the cached runs made requests");

  // A ratio below 1 means ContentDownload was faster than the manual path.
  std::cout << items << " items of " << kilobytes << " KB from 127.0.0.1, best of " << runs << "\n"
            << "cold, ContentDownload:        " << ours_cold_seconds << " s\n"
            << "cold, curl + 7za x by hand:   " << hand_cold_seconds << " s\n"
            << "ratio cold (ours / by hand):  " << ours_cold_seconds / hand_cold_seconds << "\n"
            << "cache, ContentDownload:       " << ours_cached_seconds << " s\n"
            << "cache, cp by hand:            " << hand_cached_seconds << " s\n"
            << "ratio cache (ours / by hand): " << ours_cached_seconds / hand_cached_seconds << std::endl;
  return 0;
}
