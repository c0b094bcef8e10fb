// Requests of the test server as JSON lines, so that scripts and end-to-end
// tests of other programs can read what the server received.
//
// One line per request:
//   {"method":..,"path":..,"query":..,"headers":[[name,value],..],
//    "cookies":[[name,value],..],"body":..,
//    "parts":[{"name":..,"filename":..|null,"contentType":..,"content":..},..]}
// Texts are JSON strings in which every byte stands for the code point of the
// same number (bytes 0x80 to 0xFF included, as \u0080 to \u00ff), so that
// binary contents read back exactly: in Python, s.encode("latin-1").
#pragma once

#include <string>

#include "tests/support/http_test_server.h"

namespace brelt_test {

std::string RequestAsJsonLine(const HttpRequest& request);

}  // namespace brelt_test
