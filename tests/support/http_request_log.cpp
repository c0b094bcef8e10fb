// Writes the test server's request records as JSON text.
#include "tests/support/http_request_log.h"

#include <cstdio>

namespace brelt_test {
namespace {

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char byte : bytes) {
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      // The six escape characters and the terminating zero fit in the eight-byte buffer.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

// Keeps order and duplicates: ("a","1"),("a","2") gives [["a","1"],["a","2"]], which an object
// keyed by name could not hold.
std::string JsonPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out = "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ",";
    out += "[" + JsonString(pairs[i].first) + "," + JsonString(pairs[i].second) + "]";
  }
  return out + "]";
}

}  // namespace

std::string RequestAsJsonLine(const HttpRequest& request) {
  std::string parts = "[";
  for (size_t i = 0; i < request.parts.size(); ++i) {
    const HttpPart& part = request.parts[i];
    if (i) parts += ",";
    // A part without a filename parameter writes null, which keeps it apart from a part whose
    // filename is present but empty.
    parts += "{\"name\":" + JsonString(part.name) + ",\"filename\":" +
             (part.has_filename ? JsonString(part.filename) : std::string("null")) +
             ",\"contentType\":" + JsonString(part.content_type) +
             ",\"content\":" + JsonString(part.content) + "}";
  }
  parts += "]";
  // The closing "\n" ends the record, and JsonString escapes every line break inside it, so each
  // request is exactly one line.
  return "{\"method\":" + JsonString(request.method) + ",\"path\":" + JsonString(request.path) +
         ",\"query\":" + JsonString(request.query) + ",\"headers\":" + JsonPairs(request.headers) +
         ",\"cookies\":" + JsonPairs(request.Cookies()) + ",\"body\":" + JsonString(request.body) +
         ",\"parts\":" + parts + "}\n";
}

}  // namespace brelt_test
