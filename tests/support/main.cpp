// The test server as a program of its own, for end-to-end tests and scripts:
//
//   brelt_test_http_server [--folder DIR] [--port-file FILE] [--log FILE]
//                          [--post-reply TEXT] [--describe-posts] [--lifetime SECONDS]
//
// It listens on a free port of 127.0.0.1 and prints that port as the first
// line of standard output (and, with --port-file, writes it to FILE, which
// appears whole). GET and HEAD are served from DIR; any other request is
// answered with status 200 and TEXT (default "OK"), or with --describe-posts
// by a one-line account of what arrived (each form part's name, file name,
// size and the start of its text). Each request is appended
// to the log as one JSON line (tests/support/http_request_log.h). The query
// parameters of http_test_server.h (brelt_status, brelt_delay_ms,
// brelt_chunk_ms, brelt_drop_after, brelt_stall_after, brelt_endless,
// brelt_location) steer any answer. It ends by itself after
// SECONDS (default 120), or at SIGTERM or SIGINT.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/http_request_log.h"
#include "tests/support/http_test_server.h"

namespace {

struct Options {
  std::string folder;
  std::string port_file;
  std::string log;
  std::string post_reply = "OK";
  bool describe_posts = false;
  int lifetime = 120;
};

// "received POST /path: name=file.zip (123 bytes), field="text" (4 bytes)"; a
// request without form parts shows the size of its body.
std::string DescribeRequest(const brelt_test::HttpRequest& request) {
  std::string text = "received " + request.method + " " + request.path + ":";
  if (request.parts.empty()) text += " " + std::to_string(request.body.size()) + " bytes";
  const char* separator = " ";
  for (const brelt_test::HttpPart& part : request.parts) {
    text += separator + part.name + "=";
    if (part.has_filename) {
      text += part.filename;
    } else {
      const size_t shown = 40;
      text += "\"" + part.content.substr(0, shown) + (part.content.size() > shown ? "..." : "") + "\"";
    }
    text += " (" + std::to_string(part.content.size()) + " bytes)";
    separator = ", ";
  }
  return text;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; i += 2) {
    if (std::string(argv[i]) == "--describe-posts") {
      options->describe_posts = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string name = argv[i];
    std::string value = argv[i + 1];
    if (name == "--folder") options->folder = value;
    else if (name == "--port-file") options->port_file = value;
    else if (name == "--log") options->log = value;
    else if (name == "--post-reply") options->post_reply = value;
    else if (name == "--lifetime") options->lifetime = std::atoi(value.c_str());
    else return false;
  }
  return true;
}

void WritePortFile(const std::string& path, int port) {
  const std::string temporary = path + ".tmp";
  std::ofstream(temporary) << port << "\n";
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::cerr << "usage: " << argv[0]
              << " [--folder DIR] [--port-file FILE] [--log FILE] [--post-reply TEXT]"
                 " [--describe-posts] [--lifetime SECONDS]\n";
    return 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before any thread starts

  brelt_test::HttpTestServer server(options.folder);
  std::mutex log_mutex;
  if (!options.log.empty()) {
    server.OnRequest([&](const brelt_test::HttpRequest& request) {
      std::lock_guard<std::mutex> lock(log_mutex);
      std::ofstream(options.log, std::ios::app | std::ios::binary)
          << brelt_test::RequestAsJsonLine(request) << std::flush;
    });
  }
  const std::string reply = options.post_reply;
  const bool describe = options.describe_posts;
  server.Fallback([reply, describe](const brelt_test::HttpRequest& request) {
    return brelt_test::HttpResponse::Text(200, describe ? DescribeRequest(request) : reply);
  });
  std::cout << server.port() << std::endl;
  if (!options.port_file.empty()) WritePortFile(options.port_file, server.port());

  timespec limit{options.lifetime, 0};
  sigtimedwait(&stop_signals, nullptr, &limit);
  server.Stop();
  return 0;
}
