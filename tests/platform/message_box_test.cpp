// Message boxes reach the recorder, the presenter, the log file or standard
// error, from any thread, and never wait for a human in a test.
#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/message_box_log.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using brelt_test::TempFolder;

TEST(MessageBoxTest, RecorderKeepsBoxesInOrderAndGivesItsAnswer) {
  ScopedMessageBoxRecorder recorder(MessageBoxAnswer::kCancel);
  EXPECT_EQ(ShowMessageBox("Alert", "first", MessageBoxButtons::kOkCancel),
            MessageBoxAnswer::kCancel);
  // This box has no buttons argument, and the expected records list it as kOk, so a box shown
  // without buttons is recorded with kOk. It is shown from another thread and still reaches the
  // recorder made on this thread.
  std::thread worker([] { ShowMessageBox("Zip Utils System Error : ", "second"); });
  worker.join();
  // SetAnswer changes the answer only for boxes shown after it: the first box got kCancel from the
  // constructor, and the third gets kOk.
  recorder.SetAnswer(MessageBoxAnswer::kOk);
  EXPECT_EQ(ShowMessageBox("c", "third", MessageBoxButtons::kOkCancel), MessageBoxAnswer::kOk);

  std::vector<MessageBoxRecord> expected = {
      {"Alert", "first", MessageBoxButtons::kOkCancel},
      {"Zip Utils System Error : ", "second", MessageBoxButtons::kOk},
      {"c", "third", MessageBoxButtons::kOkCancel}};
  // Records come back in the order the boxes were shown, whichever thread showed them.
  EXPECT_EQ(recorder.Records(), expected);
}

// While a newer recorder lives, it takes every box and the older one gets none; once it is
// destroyed, boxes go back to the older one, so outer ends with only "outer".
TEST(MessageBoxTest, NestedRecorderTakesBoxesUntilItEnds) {
  ScopedMessageBoxRecorder outer;
  {
    ScopedMessageBoxRecorder inner;
    ShowMessageBox("c", "inner");
    EXPECT_EQ(inner.Records().size(), 1u);
  }
  ShowMessageBox("c", "outer");
  ASSERT_EQ(outer.Records().size(), 1u);
  EXPECT_EQ(outer.Records()[0].text, "outer");
}

TEST(MessageBoxTest, PresenterReceivesBoxesAndAnswers) {
  std::vector<MessageBoxRecord> presented;
  // The presenter's return value becomes ShowMessageBox's answer, and it gets the caption, text
  // and buttons unchanged.
  SetMessageBoxPresenter([&](const std::string& caption, const std::string& text,
                             MessageBoxButtons buttons) {
    presented.push_back({caption, text, buttons});
    return MessageBoxAnswer::kCancel;
  });
  EXPECT_EQ(ShowMessageBox("Alert", "y", MessageBoxButtons::kOkCancel), MessageBoxAnswer::kCancel);
  // Cleared before the assertions, so that a failing check cannot leave later tests reaching this
  // lambda and its local vector.
  SetMessageBoxPresenter(nullptr);
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(presented[0], (MessageBoxRecord{"Alert", "y", MessageBoxButtons::kOkCancel}));
}

class MessageBoxLogTest : public ::testing::Test {
 protected:
  // Both variables are unset even when a test fails, so later tests do not log or answer through
  // the environment.
  void TearDown() override {
    unsetenv(kMessageBoxLogVariable);
    unsetenv(kMessageBoxAnswerVariable);
  }
  TempFolder folder_;
};

TEST_F(MessageBoxLogTest, EnvironmentLogRecordsEveryBoxAndAnswersAsAsked) {
  const std::string log = folder_ / "boxes.log";
  setenv(kMessageBoxLogVariable, log.c_str(), 1);
  setenv(kMessageBoxAnswerVariable, "cancel", 1);
  EXPECT_EQ(ShowMessageBox("Alert", "two\nlines", MessageBoxButtons::kOkCancel),
            MessageBoxAnswer::kCancel);
  // With the answer variable gone, the next box is answered kOk.
  unsetenv(kMessageBoxAnswerVariable);
  EXPECT_EQ(ShowMessageBox("Read Json Utils System Error : ", "tab\there \\ back"),
            MessageBoxAnswer::kOk);

  // Each box is one line of buttons, caption and text, separated by tabs. A newline in the text is
  // written as backslash-n, a tab as backslash-t, and a backslash is doubled, so a record never
  // spans lines and ReadMessageBoxLog gives back the original text.
  EXPECT_EQ(brelt_test::ReadFile(log),
            "okcancel\tAlert\ttwo\\nlines\n"
            "ok\tRead Json Utils System Error : \ttab\\there \\\\ back\n");
  std::vector<MessageBoxRecord> expected = {
      {"Alert", "two\nlines", MessageBoxButtons::kOkCancel},
      {"Read Json Utils System Error : ", "tab\there \\ back", MessageBoxButtons::kOk}};
  EXPECT_EQ(ReadMessageBoxLog(log), expected);
}

// Eight processes each append 50 records of 2000 bytes to one file: 8 × 50 = 400 records must be
// read back, and none may be cut or mixed with another.
TEST_F(MessageBoxLogTest, RecordsOfManyProcessesStayWhole) {
  const std::string log = folder_ / "shared.log";
  const std::string text(2000, 'x');
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int n = 0; n < 50; ++n) AppendMessageBoxRecord(log, {"c", text, MessageBoxButtons::kOk});
      // _exit ends the child without running the test framework's exit handling, so only the
      // parent reports results.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  std::vector<MessageBoxRecord> records = ReadMessageBoxLog(log);
  ASSERT_EQ(records.size(), 400u);
  for (const MessageBoxRecord& record : records) EXPECT_EQ(record.text, text);
}

TEST(MessageBoxTest, ReadingAMissingLogGivesNoRecords) {
  // A log that cannot be opened reads as no records rather than as a failure.
  EXPECT_TRUE(ReadMessageBoxLog("/nonexistent/brelt/boxes.log").empty());
}

// Without a display the box goes to standard error and nobody answers. Runs in
// a child so that the display setting of this process stays untouched.
TEST(MessageBoxTest, WithoutDisplayCaptionAndTextGoToStandardError) {
  TempFolder folder;
  const std::string errors = folder / "stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv(kMessageBoxLogVariable);
    if (!freopen(errors.c_str(), "w", stderr)) _exit(3);
    MessageBoxAnswer answer = ShowMessageBox("Main Win System Error : ", "url is null!");
    // Exit code 0 means the answer was kNone, 3 that standard error could not be redirected, and 4
    // any other answer.
    _exit(answer == MessageBoxAnswer::kNone ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The caption and the text are each written on their own line.
  EXPECT_EQ(brelt_test::ReadFile(errors), "Main Win System Error : \nurl is null!\n");
}

}  // namespace
}  // namespace platform
