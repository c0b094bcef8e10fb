// How pages under test report to the loopback test server: the script
// kReportScript gives them report(what, data), an image request for
// /report/<what>?d=<JSON of data>; PageReports reads those requests back.
// A page that goes elsewhere after reporting does so within afterReports(f),
// which runs f once the server has answered every report so far: a
// navigation cancels the requests still on their way, and on a loaded
// machine a timer alone may fire before they have left. reportNow(what, data)
// reports the same way but has the server's answer before it returns, for a
// report that the page makes just before brelt closes it (a request that is
// still to leave when the page goes is lost).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "tests/e2e/support/brelt_run.h"
#include "tests/support/http_test_server.h"

namespace brelt_test {

// Defines `server` (from the page's query parameter "s") and report().
extern const char kReportScript[];

// A whole page that runs `script` after kReportScript.
std::string Page(const std::string& script);

// A page that reports, under the name of its query's "n", whether its context
// has `brelt` and `app`; and the two answers it gives.
extern const std::string kTrustProbe;
extern const char kNativeGiven[];
extern const char kNativeDenied[];

// `text` with every byte but letters, digits and those in `kept` as %XX.
std::string PercentEncoded(const std::string& text, const std::string& kept);

class PageReports {
 public:
  PageReports(const HttpTestServer& server, const BreltRun& run) : server_(server), run_(run) {}

  // The JSON of the first report named `what`; empty, with a test failure,
  // after the time-out.
  std::string Get(const std::string& what,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) const;
  size_t Count(const std::string& what) const;

  // A query value with its %XX and "+" decoded.
  static std::string Decode(const std::string& text);

 private:
  const HttpTestServer& server_;
  const BreltRun& run_;
};

}  // namespace brelt_test
