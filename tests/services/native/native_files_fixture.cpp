// The fixture of the file and upload tests.
#include "tests/services/native/native_files_fixture.h"

#include <cstdio>

#include "engine/common/command_line.h"

namespace brelt_test {

std::string JsString(const std::string& text) {
  std::string literal = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      literal += escape;
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

void NativeFilesTest::SetUp() {
  RendererTest::SetUp();
  page_ = OpenPage();
  // Each callback pushes its answer here in arrival order, and Answers and Answer read the answers
  // back by index.
  page_->Run("var answers = []; function done(r) { answers.push(r); }");
}

void NativeFilesTest::TearDown() {
  PumpPending();
  page_.reset();  // the page goes before its process
  RendererTest::TearDown();
}

void NativeFilesTest::SetSwitch(const std::string& name, const std::string& value) {
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue(name, value);
}

// The count is taken before the call runs, so the answer returned is the first that arrived after
// it. On timeout the text "none" is returned, and tests compare against that text.
std::string NativeFilesTest::Answer(const std::string& call, std::chrono::milliseconds limit) {
  const int before = Answers();
  page_->Run(call);
  if (!PumpUntil([&] { return Answers() > before; }, limit)) return "none";
  return page_->Json("answers[" + std::to_string(before) + "]");
}

int NativeFilesTest::Answers() { return std::stoi(page_->Json("answers.length")); }

}  // namespace brelt_test
