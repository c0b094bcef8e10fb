// Messages between a page and the browser process, each against its reference
// in the same run, the programs alternating:
// - brelt.updateRt's round trip (request to the browser, answer to the page's
//   callback, one at a time) from a local page, against a bare WebKit user
//   message with reply (bare_message_window with bare_message_extension) from
//   the same kind of page, once as it is and once inspectable remotely as
//   brelt's pages are with remote debugging on (its default), so that the
//   inspector's share of any gap shows;
// - app.sendMessage one way from a local page, against the same from a server
//   page.
// The pages time themselves and report their rates to the loopback server.
//
//   roundtrip_bench [RUNS] [CALLS_PER_ROUND]   (run it with a display and a
//                                               session bus: bash bench/run.sh roundtrip)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/brelt_run.h"
#include "tests/support/child_program.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

// The page's timing loop: `CALL(next)` makes one call; a round makes `count`
// calls and reports calls per second; the first round only warms up.
std::string Page(const std::string& call, bool one_way) {
  const std::string round =
      one_way ? "function round(n, done) { var start = performance.now();"
                "  for (var i = 0; i < n; i++) call(i);"
                "  done(n / ((performance.now() - start) / 1000)); }"
              : "function round(n, done) { var start = performance.now(), left = n;"
                "  function next() { if (left-- > 0) call(next); else done(n / ((performance.now() - start) / 1000)); }"
                "  next(); }";
  return "<!DOCTYPE html><html><body><script>"
         "var params = new URLSearchParams(location.search);"
         "var server = params.get('s'), count = +params.get('count'), rates = [];"
         "function call(next) { " + call + " }" + round +
         "function go() { round(count, function (rate) { rates.push(Math.round(rate));"
         "  if (rates.length <= " + std::to_string(kRounds) + ") setTimeout(go, 50);"
         "  else new Image().src = server + '/report?rates=' + rates.slice(1).join(','); }); }"
         "addEventListener('load', function () { setTimeout(go, 300); });"
         "</script></body></html>";
}

const std::string kUpdatePage = Page("brelt.updateRt(next);", false);
const std::string kBarePage = Page("bare.roundTrip(next);", false);
const std::string kSendPage = Page("app.sendMessage('bench', [next, 'text', true]);", true);

// Waits for the next report after `before` requests; its rates.
std::vector<double> AwaitRates(brelt_test::HttpTestServer& server, size_t before, const std::string& what) {
  const auto deadline = Clock::now() + std::chrono::seconds(180);
  while (Clock::now() < deadline) {
    const auto requests = server.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
      if (requests[i].path != "/report") continue;
      std::vector<double> rates;
      std::stringstream list(requests[i].QueryValue("rates"));
      for (std::string rate; std::getline(list, rate, ',');) rates.push_back(std::stod(rate));
      return rates;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("no report from " + what);
}

std::vector<double> RunBrelt(brelt_test::HttpTestServer& server, const std::vector<std::string>& switches,
                             const std::string& local_page) {
  brelt_test::BreltRun run;
  run.AddProgramFile("bench/page.html", local_page);
  std::vector<std::string> arguments{"openweb", "--tarvserver=" + server.Url("")};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  const size_t before = server.Requests().size();
  run.Start(arguments);
  return AwaitRates(server, before, "brelt");
}

// `inspector`: the address of WebKit's inspector server, or empty for none.
std::vector<double> RunBare(brelt_test::HttpTestServer& server, const std::string& address,
                            const std::string& inspector = "") {
  const size_t before = server.Requests().size();
  brelt_test::ChildOptions options;
  options.program = BARE_MESSAGE_WINDOW;
  options.arguments = {BARE_MESSAGE_EXTENSION_DIR, address};
  if (!inspector.empty()) options.arguments.push_back(inspector);
  options.standard_output = "/dev/stdout";
  options.standard_error = getenv("BENCH_VERBOSE") ? "/dev/stderr" : "/dev/null";
  options.own_process_group = true;  // the window's web process is stopped with it
  brelt_test::ChildProgram window(options);
  return AwaitRates(server, before, "the bare window");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Append(std::vector<double>& all, const std::vector<double>& more) { all.insert(all.end(), more.begin(), more.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string count = argc > 2 ? argv[2] : "5000";
  brelt_test::TempFolder temp;
  brelt_test::HttpTestServer server;
  server.Route("GET", "/report", [](const brelt_test::HttpRequest&) { return brelt_test::HttpResponse::Text(200, ""); });
  server.Route("GET", "/send.html",
               [](const brelt_test::HttpRequest&) { return brelt_test::HttpResponse::Html(kSendPage); });
  const std::string query = "?s=" + server.Url("") + "&count=" + count;
  std::ofstream((temp / "bare.html")) << kBarePage;
  const std::string bare_page = "file://" + (temp / "bare.html") + query;

  // Each run's programs follow one another closely, so the ratio of a run's
  // medians is taken against its own reference; the machine's load, which
  // drifts between runs, cancels out of it.
  std::vector<double> update, bare, inspected, local_send, server_send, round_trip_ratios, inspected_ratios,
      send_ratios;
  for (int i = 0; i < runs; ++i) {
    const std::vector<double> u = RunBrelt(server, {"--localurl=/bench/page.html" + query}, kUpdatePage);
    const std::vector<double> b = RunBare(server, bare_page);
    // brelt's default remote-debugging port.
    const std::vector<double> bi = RunBare(server, bare_page, "127.0.0.1:8088");
    const std::vector<double> l = RunBrelt(server, {"--localurl=/bench/page.html" + query}, kSendPage);
    const std::vector<double> s = RunBrelt(server, {"--url=" + server.Url("/send.html") + query}, kSendPage);
    round_trip_ratios.push_back(Median(u) / Median(b));
    inspected_ratios.push_back(Median(u) / Median(bi));
    send_ratios.push_back(Median(l) / Median(s));
    Append(update, u);
    Append(bare, b);
    Append(inspected, bi);
    Append(local_send, l);
    Append(server_send, s);
    std::cout << "run " << i + 1 << ": round trip " << Median(u) << " against " << Median(b) << " and inspectable "
              << Median(bi) << ", sendMessage "
              << Median(l) << " against " << Median(s) << std::endl;
  }
  std::cout << "calls per second, median of " << update.size() << " rounds of " << count << " calls\n"
            << "brelt.updateRt round trip, local page:   " << Median(update) << "\n"
            << "bare WebKit user message with reply:     " << Median(bare) << "\n"
            << "  ratio (brelt / bare), median of runs:  " << Median(round_trip_ratios) << "\n"
            << "bare, inspectable as brelt's pages are:  " << Median(inspected) << "\n"
            << "  ratio (brelt / inspectable bare):      " << Median(inspected_ratios) << "\n"
            << "app.sendMessage one way, local page:     " << Median(local_send) << "\n"
            << "app.sendMessage one way, server page:    " << Median(server_send) << "\n"
            << "  ratio (local / server), median of runs: " << Median(send_ratios) << "\n";
  return 0;
}
