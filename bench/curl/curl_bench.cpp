// Downloads one large file from the loopback test server with
// CurlService::Download and with the curl program from the program folder,
// checks both copies, and reports the best of several runs of each and their
// ratio (ours / curl; below 1 means faster).
//
//   curl_bench [MEGABYTES] [RUNS]
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "platform/child_process.h"
#include "services/curl_service.h"
#include "services/md5.h"
#include "services/path_encoding.h"
#include "tests/support/http_test_server.h"
#include "tests/support/best_time.h"
#include "tests/support/temp_folder.h"

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  brelt_test::TempFolder folder;
  std::string content(static_cast<size_t>(megabytes) * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  const std::string expected = Md5Hex(content);

  brelt_test::HttpTestServer server;
  // The body is kept in memory, so the server side costs both clients alike.
  server.Route("GET", "/big.zip", [&content](const brelt_test::HttpRequest&) {
    brelt_test::HttpResponse response;
    response.body = content;
    return response;
  });
  const std::string url = server.Url("/big.zip");

  auto ours = [&] {
    if (!CurlService().Download(folder / "ours", "big.zip", url)) {
      throw std::runtime_error("CurlService::Download failed");
    }
  };
  auto reference = [&] {
    platform::ChildLaunch launch;
    launch.program = std::string(BRELT_PROGRAM_DIR) + "/curl";
    launch.arguments = {"-s", "-f", "-o", folder / "reference.zip", url};
    launch.standard_output_file = folder / "curl.out";
    launch.standard_error_file = folder / "curl.err";
    if (platform::ChildProcess::Start(launch).Wait() != 0) throw std::runtime_error("curl failed");
  };
  ours();
  reference();
  if (Md5HexOfFile(folder / "ours/big.zip") != expected ||
      Md5HexOfFile(folder / "reference.zip") != expected) {
    std::cerr << "a download differs from the served file\n";
    return 1;
  }
  const double ours_seconds = brelt_test::BestSeconds(runs, ours);
  const double reference_seconds = brelt_test::BestSeconds(runs, reference);
  std::cout << megabytes << " MB from 127.0.0.1, best of " << runs << "\n"
            << "CurlService::Download: " << ours_seconds << " s\n"
            << "curl program:          " << reference_seconds << " s\n"
            << "ratio (ours / curl): " << ours_seconds / reference_seconds << std::endl;
  return 0;
}
