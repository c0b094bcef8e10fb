// Reading the reports of pages under test.
#include "tests/e2e/renderer/page_reports.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace brelt_test {

// report() keeps each image in reportsOnTheWay until it loads or fails; when the list empties,
// every function queued by afterReports runs on its own timer. reportNow uses a synchronous
// request, so it returns only after the server answered, and a failed send is ignored.
const char kReportScript[] =
    "<script>var server = new URLSearchParams(location.search).get('s');"
    "var reportsOnTheWay = [], afterReportsWaiting = [];"
    "function report(what, data) {"
    "  var image = new Image(); reportsOnTheWay.push(image);"
    "  image.onload = image.onerror = function () {"
    "    reportsOnTheWay.splice(reportsOnTheWay.indexOf(image), 1);"
    "    if (!reportsOnTheWay.length) afterReportsWaiting.splice(0).forEach(function (f) { setTimeout(f, 0); }); };"
    "  image.src = server + '/report/' + what + '?d=' + encodeURIComponent(JSON.stringify(data)); }"
    "function afterReports(f) { if (reportsOnTheWay.length) afterReportsWaiting.push(f); else setTimeout(f, 0); }"
    "function reportNow(what, data) {"
    "  var request = new XMLHttpRequest();"
    "  request.open('GET', server + '/report/' + what + '?d=' + encodeURIComponent(JSON.stringify(data)), false);"
    "  try { request.send(); } catch (e) {} }"
    "</script>";

std::string Page(const std::string& script) {
  // kReportScript comes first so that `server`, report() and afterReports() exist before `script`
  // runs.
  return std::string("<!DOCTYPE html><html><body>") + kReportScript + "<script>" + script + "</script></body></html>";
}

// The probe names its report after its own "n" query value, so several probes on one server stay
// apart.
const std::string kTrustProbe =
    Page("report(new URLSearchParams(location.search).get('n'), {brelt: typeof brelt, app: typeof app});");
const char kNativeGiven[] = "{\"brelt\":\"object\",\"app\":\"object\"}";
const char kNativeDenied[] = "{\"brelt\":\"undefined\",\"app\":\"undefined\"}";

std::string PercentEncoded(const std::string& text, const std::string& kept) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // Iterating as unsigned char keeps bytes from 0x80 up non-negative for isalnum and the shifts:
  // 0xE9 becomes "%E9", a blank "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string::npos) {
      encoded += static_cast<char>(c);
    } else {
      encoded += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return encoded;
}

// Each pass rescans every request recorded so far and returns the first match, then waits up to
// 200 ms for one more request than it saw; a scan still runs once more after the deadline before
// the failure.
std::string PageReports::Get(const std::string& what, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto requests = server_.Requests();
    for (const auto& request : requests) {
      if (request.path == "/report/" + what) return Decode(request.QueryValue("d"));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no report " << what << "; stderr: " << run_.StandardError();
      return "";
    }
    server_.WaitForRequests(requests.size() + 1, std::chrono::milliseconds(200));
  }
}

size_t PageReports::Count(const std::string& what) const {
  size_t count = 0;
  // The comparison adds 1 for each matching request and 0 otherwise.
  for (const auto& request : server_.Requests()) count += request.path == "/report/" + what;
  return count;
}

std::string PageReports::Decode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two characters after it to be decoded: "%C3%A4" gives the bytes C3 A4, and "a+b"
    // gives "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i] == '+' ? ' ' : text[i];
    }
  }
  return decoded;
}

}  // namespace brelt_test
