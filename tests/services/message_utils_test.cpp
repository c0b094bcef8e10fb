// A component's error box carries its text and caption with one OK button.
#include "services/message_utils.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"

namespace bx {
namespace {

TEST(MessageUtilsTest, ShowMessageShowsTextUnderCaptionWithOkButton) {
  platform::ScopedMessageBoxRecorder recorder;
  MessageUtils::ShowMessage("sourceDir is not exists ...", kZipUtilsCaption);
  std::vector<platform::MessageBoxRecord> expected = {
      {"Zip Utils System Error : ", "sourceDir is not exists ...", platform::MessageBoxButtons::kOk}};
  EXPECT_EQ(recorder.Records(), expected);
}

}  // namespace
}  // namespace bx
