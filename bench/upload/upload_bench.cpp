// The multi-file upload (copy, pack with 7za, read the archive whole, post it)
// against the same work by hand: cp of the files, "7za a" and "curl -F", in
// one run, alternating. Reported: the time of each, the peak memory of the
// process that uploads (the renderer's share: VmHWM reset before each upload)
// and that of the largest program of the reference. Each upload goes to a
// fresh loopback test server in a child process, which reports the size of
// the archive part it received, so that both sides are checked.
//
//   upload_bench [FILES] [MEGABYTES_IN_ALL] [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "engine/common/command_line.h"
#include "services/app_paths.h"
#include "services/native/multi_file_upload_task.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;

long StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size(), field) == 0) return std::atol(line.c_str() + field.size());
  return 0;
}

// A loopback server in a child process; it writes its port, then the size of
// each "roomres" part it receives, as lines to a pipe.
class ServerChild {
 public:
  ServerChild() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      brelt_test::HttpTestServer server;
      server.Route("POST", "/up", [&](const brelt_test::HttpRequest& request) {
        const brelt_test::HttpPart* part = request.Part("roomres");
        Say(ends[1], part ? std::to_string(part->content.size()) : "none");
        return brelt_test::HttpResponse::Text(200, "OK");
      });
      Say(ends[1], std::to_string(server.port()));
      pause();
      _exit(0);
    }
    close(ends[1]);
    from_child_ = fdopen(ends[0], "r");
    port_ = std::stoi(Line());
  }
  ~ServerChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    fclose(from_child_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Line() {
    char line[64] = {};
    if (!fgets(line, sizeof line, from_child_)) return "none";
    return std::string(line, strcspn(line, "\n"));
  }

 private:
  static void Say(int fd, const std::string& text) {
    const std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) < 0) _exit(1);
  }
  pid_t pid_ = -1;
  int port_ = 0;
  FILE* from_child_ = nullptr;
};

// Runs a program to its end; answers its peak memory in kB (-1 when it failed).
long RunProgram(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

struct Sample {
  double seconds = 0;
  long peak_kb = 0;
  std::string received;
};

Sample ByBrelt(const std::string& description) {
  ServerChild server;
  CefRefPtr<MultiFileUploadTask> task =
      new MultiFileUploadTask(nullptr, nullptr, nullptr, server.Url("/up"), "{}", "", description);
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // starts the peak anew
  const long before = StatusKb("VmRSS:");
  const auto start = Clock::now();
  task->Run();  // the page's answer has no page here; the server's report shows the result
  Sample sample;
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample.peak_kb = StatusKb("VmHWM:") - before;
  sample.received = server.Line();
  return sample;
}

Sample ByHand(const std::vector<std::string>& files, const fs::path& work, const std::string& description) {
  ServerChild server;
  fs::create_directories(work);
  Sample sample;
  const auto start = Clock::now();
  std::vector<std::string> cp{"cp", "-n"};
  cp.insert(cp.end(), files.begin(), files.end());
  cp.push_back(work.string());
  long peak = RunProgram(cp);
  peak = std::max(peak, RunProgram({"7za", "-y", "a", "-mcu=on", (work / "temp.zip").string(), work.string() + "/*"}));
  peak = std::max(peak, RunProgram({"curl", "-s", "-o", "/dev/null", "-H", "Expect: 100-continue", "-F",
                                    "roomres=@" + (work / "temp.zip").string() + ";filename=temp.zip", "-F",
                                    "_charset_=utf-8", "-F", "description=" + description, server.Url("/up")}));
  fs::remove_all(work);
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample.peak_kb = peak;
  sample.received = server.Line();
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  const int file_count = argc > 1 ? std::atoi(argv[1]) : 100;
  const long megabytes = argc > 2 ? std::atol(argv[2]) : 200;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  AppPaths::SetRoot(std::string(BRELT_PROGRAM_DIR) + "/brelt");  // the program folder with 7za
  engine::SetGlobalCommandLine(CefCommandLine::CreateCommandLine());

  brelt_test::TempFolder temp;
  std::mt19937_64 random(42);
  std::vector<std::string> files;
  std::string description = "{\"description\": {\"description\": [";
  const size_t file_size = static_cast<size_t>(megabytes) * 1024 * 1024 / file_count;
  for (int i = 0; i < file_count; ++i) {
    std::string bytes(file_size, '\0');
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
      const uint64_t word = random();
      std::memcpy(&bytes[at], &word, 8);  // incompressible, as images and models are
    }
    files.push_back((temp.path() / ("file" + std::to_string(i) + ".bin")).string());
    std::ofstream(files.back(), std::ios::binary) << bytes;
    description += std::string(i ? ", " : "") + "{\"path\": \"" + files.back() + "\"}";
  }
  description += "]}}";
  std::cout << file_count << " files, " << megabytes << " MB in all, " << runs << " runs" << std::endl;

  std::vector<Sample> brelt, hand;
  for (int run = 0; run < runs; ++run) {
    brelt.push_back(ByBrelt(description));
    hand.push_back(ByHand(files, temp.path() / "by-hand", description));
    std::cout << "run " << run + 1 << ": multiFileUpload " << brelt.back().seconds << " s, peak +"
              << brelt.back().peak_kb / 1024 << " MB (archive " << brelt.back().received << " bytes); by hand "
              << hand.back().seconds << " s, largest program " << hand.back().peak_kb / 1024 << " MB (archive "
              << hand.back().received << " bytes)" << std::endl;
  }
  auto best = [](const std::vector<Sample>& samples) {
    return std::min_element(samples.begin(), samples.end(),
                            [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; })->seconds;
  };
  std::cout << "best: multiFileUpload " << best(brelt) << " s, by hand " << best(hand) << " s (ratio "
            << best(brelt) / best(hand) << ")\n";
  return 0;
}
