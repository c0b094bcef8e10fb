// Start-up of brelt openweb to page loaded, and the memory of all its
// processes once the page is there, against a bare WebKitGTK window on the
// same page, alternating in one run. The page tells the loopback server when
// it has loaded; the time runs from the program's start to that request.
//
//   startup_bench [RUNS]      (run it with a display, for example under xvfb-run;
//                             BENCH_VERBOSE=1 shows the programs' standard error)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double seconds = 0;
  long rss_kb = 0;
  long pss_kb = 0;
  int processes = 0;
};

long FieldKb(const std::string& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size(), field) == 0) return std::atol(line.c_str() + field.size());
  return 0;
}

pid_t ParentOf(pid_t pid) {
  return static_cast<pid_t>(FieldKb("/proc/" + std::to_string(pid) + "/status", "PPid:"));
}

// `root` and every process below it.
std::vector<pid_t> ProcessTree(pid_t root) {
  std::map<pid_t, pid_t> parents;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid > 0) parents[pid] = ParentOf(pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : parents)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

// The program in a group of its own, so that its helper processes are measured and stopped with it.
brelt_test::ChildProgram Launch(const std::vector<std::string>& argv) {
  brelt_test::ChildOptions options;
  options.program = argv.front();
  options.arguments.assign(argv.begin() + 1, argv.end());
  if (getenv("BENCH_VERBOSE")) options.standard_error = "/dev/stderr";  // keeps the programs' errors
  options.own_process_group = true;
  return brelt_test::ChildProgram(options);
}

Sample Measure(brelt_test::HttpTestServer& server, const std::vector<std::string>& argv) {
  const size_t before = server.Requests().size();
  const auto start = Clock::now();
  brelt_test::ChildProgram child = Launch(argv);
  const pid_t pid = child.pid();
  Sample sample;
  // The page asks for /loaded once its load event has fired.
  for (;;) {
    const auto requests = server.Requests();
    bool loaded = false;
    for (size_t i = before; i < requests.size(); ++i) loaded |= requests[i].path == "/loaded";
    if (loaded) break;
    if (Clock::now() - start > std::chrono::seconds(60)) {
      child.Stop();
      throw std::runtime_error("the page did not load: " + argv.front());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let the processes settle
  for (pid_t member : ProcessTree(pid)) {
    const std::string base = "/proc/" + std::to_string(member);
    sample.rss_kb += FieldKb(base + "/status", "VmRSS:");
    sample.pss_kb += FieldKb(base + "/smaps_rollup", "Pss:");
    ++sample.processes;
  }
  child.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return sample;
}

Sample Best(const std::vector<Sample>& samples) {
  Sample best = samples.front();
  for (const Sample& s : samples) best.seconds = std::min(best.seconds, s.seconds);
  std::vector<long> rss, pss;
  for (const Sample& s : samples) rss.push_back(s.rss_kb), pss.push_back(s.pss_kb);
  std::sort(rss.begin(), rss.end());
  std::sort(pss.begin(), pss.end());
  best.rss_kb = rss[rss.size() / 2];
  best.pss_kb = pss[pss.size() / 2];
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  brelt_test::TempFolder temp;
  brelt_test::HttpTestServer server;
  server.Route("GET", "/page.html", [](const brelt_test::HttpRequest&) {
    return brelt_test::HttpResponse::Html(
        "<!DOCTYPE html><html><head><title>bench</title></head>"
        "<body style='background:rgb(16,192,32)'><h1>start-up</h1>"
        "<script>addEventListener('load', function () { fetch('/loaded'); });</script></body></html>");
  });
  server.Route("GET", "/loaded", [](const brelt_test::HttpRequest&) { return brelt_test::HttpResponse::Text(200, ""); });
  const std::string page = server.Url("/page.html");

  const std::vector<std::string> brelt{std::string(BRELT_PROGRAM_DIR) + "/brelt", "openweb", "--url=" + page,
                                       "--cache-path=" + (temp / "cache"), "--remote-debugging-port=" +
                                       std::to_string(server.port() + 1)};
  const std::vector<std::string> bare{BARE_WEBKIT_WINDOW, page};
  Measure(server, bare);  // warms the disk cache for both
  std::vector<Sample> ours, reference;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(Measure(server, brelt));
    reference.push_back(Measure(server, bare));
  }
  const Sample o = Best(ours), r = Best(reference);
  std::cout << "start-up to page loaded (best of " << runs << "), memory after load (median, all processes)\n"
            << "brelt openweb:      " << o.seconds << " s, RSS " << o.rss_kb / 1024 << " MB, PSS "
            << o.pss_kb / 1024 << " MB, " << o.processes << " processes\n"
            << "bare WebKitGTK:     " << r.seconds << " s, RSS " << r.rss_kb / 1024 << " MB, PSS "
            << r.pss_kb / 1024 << " MB, " << r.processes << " processes\n"
            << "ratio (brelt / bare): start-up " << o.seconds / r.seconds << ", RSS "
            << static_cast<double>(o.rss_kb) / r.rss_kb << ", PSS " << static_cast<double>(o.pss_kb) / r.pss_kb
            << "\n";
  return 0;
}
