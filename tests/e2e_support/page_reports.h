// Pages of the real brelt report what they saw to the loopback test server:
// kReportScript gives a page report(what, data), which requests
// /report/<what>?d=<JSON of data> from the server named by the page's query
// parameter "s". The test reads the reports from the server's records.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "tests/e2e_support/brelt_run.h"
#include "tests/support/http_test_server.h"

namespace brelt_test {

extern const char kReportScript[];

// The JSON of the first report named `what`; empty, and a test failure that
// shows brelt's standard error, when none came within `timeout`.
std::string WaitForReport(const HttpTestServer& server, const std::string& what, const BreltRun& run,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));
size_t CountReports(const HttpTestServer& server, const std::string& what);
// A query value as the page sent it, decoded ("%xx" and "+").
std::string DecodeQueryValue(const std::string& text);

}  // namespace brelt_test
