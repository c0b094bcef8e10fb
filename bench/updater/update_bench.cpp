// Benchmark: the real update program installing an update of many files,
// against `cp -R` of the same downloaded files over the same installation
// followed by one `sync -f`, so that both end with the files on disk. Both
// replace an installation that holds the old version of every file and is
// itself on disk before the timed run starts. update also checks each file's
// MD5, writes each copy beside its target and renames it, rewrites
// version.list and deletes the download folder. The rounds alternate which
// of the two runs first.
//
//   update_bench [files=2000] [bytes per file=16384] [rounds=7]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/process_walk.h"
#include "services/md5.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using brelt_test::ChildOptions;

struct Staged {
  std::vector<std::pair<std::string, std::string>> files;  // name, digest
};

Staged StageFiles(const fs::path& folder, int count, size_t bytes, char fill) {
  std::mt19937 random(static_cast<unsigned>(count) + static_cast<unsigned char>(fill));
  Staged staged;
  std::string content(bytes, fill);
  for (int i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(i % 25) + "/e" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin";
    for (auto& byte : content) byte = static_cast<char>(random());
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    staged.files.emplace_back(name, Md5Hex(content));
  }
  return staged;
}

std::string UpdateListText(const Staged& staged) {
  std::string text = "{\"file\": {";
  for (size_t i = 0; i < staged.files.size(); ++i) {
    text += (i ? ", \"" : "\"") + staged.files[i].first + "\": \"" + staged.files[i].second + "\"";
  }
  return text + "}, \"downloadurl\": \"http://h/x\"}";
}

double RunSeconds(const fs::path& program, ChildOptions options) {
  options.program = program;
  const auto start = Clock::now();
  const auto status = brelt_test::ChildProgram(options).WaitForExit(std::chrono::minutes(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    std::fprintf(stderr, "%s failed\n", program.c_str());
    std::exit(1);
  }
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Writes everything of the file system that holds `folder` to disk, so
// that a timed run pays only for its own writes.
void FlushFileSystem(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 || syncfs(descriptor) != 0) {
    std::fprintf(stderr, "cannot flush %s\n", folder.c_str());
    std::exit(1);
  }
  close(descriptor);
}

// A fresh installation with the old version of every file.
void PrepareInstallation(const fs::path& root, const fs::path& old_files) {
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(old_files, root, fs::copy_options::recursive);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 2000;
  const size_t bytes = argc > 2 ? std::stoul(argv[2]) : 16384;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 7;

  brelt_test::TempFolder temp;
  const fs::path folder = temp.path().string();
  const fs::path new_files = folder / "new";
  const fs::path old_files = folder / "old";
  const Staged staged = StageFiles(new_files, count, bytes, 'n');
  StageFiles(old_files, count, bytes, 'o');
  const std::string list_text = UpdateListText(staged);

  const fs::path root = folder / "root";
  const fs::path program_folder = root / "brelt";
  const fs::path download = program_folder / "appdata" / "lastest";
  const fs::path list_file = program_folder / "appdata" / "update.list";
  const fs::path cp_target = folder / "cp-root";

  ChildOptions update_options;
  update_options.arguments = {"--file=" + list_file.string(), "--dir=" + download.string()};
  // Only the benchmark's own tree is walked: other programs on the machine are left alone.
  update_options.environment = {std::string(platform::kProcessWalkFolderVariable) + "=" + folder.string()};
  ChildOptions cp_options;
  cp_options.arguments = {"-R", new_files.string() + "/.", cp_target.string()};

  ChildOptions sync_options;
  sync_options.arguments = {"-f", cp_target.string()};

  std::vector<double> update_seconds, cp_seconds;
  const auto run_update = [&] {
    PrepareInstallation(root, old_files);
    fs::create_directories(download.parent_path());
    fs::copy_file(fs::path(BRELT_PROGRAM_DIR) / "update", program_folder / "update");
    fs::copy_file("/bin/true", root / "Tarvick3D");
    fs::copy(new_files, download, fs::copy_options::recursive);
    std::ofstream(list_file) << list_text;
    FlushFileSystem(folder);
    update_seconds.push_back(RunSeconds(program_folder / "update", update_options));
    if (fs::exists(list_file) || Md5HexOfFile((root / staged.files.back().first).string()) != staged.files.back().second) {
      std::fprintf(stderr, "update did not install the files\n");
      std::exit(1);
    }
  };
  const auto run_cp = [&] {
    PrepareInstallation(cp_target, old_files);
    FlushFileSystem(folder);
    cp_seconds.push_back(RunSeconds("/bin/cp", cp_options) + RunSeconds("/bin/sync", sync_options));
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      run_update();
      run_cp();
    } else {
      run_cp();
      run_update();
    }
  }

  const double update = Median(update_seconds);
  const double cp = Median(cp_seconds);
  std::vector<double> ratios;
  for (size_t i = 0; i < update_seconds.size(); ++i) ratios.push_back(update_seconds[i] / cp_seconds[i]);
  std::printf("files: %d of %zu bytes, rounds: %d\n", count, bytes, rounds);
  std::printf("update:         %.3f s (median)\ncp -R, sync -f: %.3f s (median)\nratio of the medians: %.2f\n"
              "median of the rounds' ratios: %.2f\n",
              update, cp, update / cp, Median(ratios));
  return 0;
}
