// Renderer tests of the native functions that work on files and uploads: a
// trusted page, the switches of the test, answers collected from callbacks.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "tests/support/renderer/renderer_fixture.h"
#include "tests/support/temp_folder.h"

namespace brelt_test {

// `text` as a JavaScript string literal.
std::string JsString(const std::string& text);

class NativeFilesTest : public RendererTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void SetSwitch(const std::string& name, const std::string& value);
  // Runs `call`, in which `done` is the callback, and answers the JSON of the
  // first answer; "none" when none came within `limit`.
  std::string Answer(const std::string& call, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // How many answers the calls made so far have had.
  int Answers();

  std::unique_ptr<StandalonePage> page_;
  brelt_test::TempFolder folder_;
  platform::ScopedMessageBoxRecorder boxes_;
};

}  // namespace brelt_test
