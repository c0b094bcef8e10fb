// Message boxes of the web process, shown by the browser process: the box
// travels whole, the browser's answer comes back, and the renderer waits for
// it on its main thread (in a nested main loop, so queued work still runs)
// and on task threads (blocked until the main thread had the answer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/ipc/message_box_relay.h"
#include "platform/message_box.h"
#include "tests/support/wait_until.h"

namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxButtons;

// The browser side of one box, as the view's message handler runs it.
GVariant* ShowInBrowser(GVariant* box) {
  g_variant_ref_sink(box);
  GVariant* answer = g_variant_ref_sink(engine::ShowMessageBoxOf(box));
  g_variant_unref(box);
  return answer;
}

TEST(MessageBoxRelay, TheBrowserShowsTheBoxAndItsAnswerComesBack) {
  platform::ScopedMessageBoxRecorder recorder(MessageBoxAnswer::kCancel);
  GVariant* answer = ShowInBrowser(engine::MessageBoxToVariant(
      "Curl Service System Error : ", "line one\nline \xC3\xA4", MessageBoxButtons::kOkCancel));
  EXPECT_EQ(MessageBoxAnswer::kCancel, engine::AnswerOf(answer));
  g_variant_unref(answer);
  ASSERT_EQ(1u, recorder.Records().size());
  EXPECT_EQ((platform::MessageBoxRecord{"Curl Service System Error : ", "line one\nline \xC3\xA4",
                                        MessageBoxButtons::kOkCancel}),
            recorder.Records()[0]);

  // A message of another shape shows nothing and nobody answered it.
  GVariant* odd = ShowInBrowser(g_variant_new_string("not a box"));
  EXPECT_EQ(MessageBoxAnswer::kNone, engine::AnswerOf(odd));
  g_variant_unref(odd);
  EXPECT_EQ(1u, recorder.Records().size());
  EXPECT_EQ(MessageBoxAnswer::kNone, engine::AnswerOf(nullptr));
}

// Stands for the view: answers a little later, from the main loop.
void AnswerLater(engine::AnswerSink answer, MessageBoxAnswer value) {
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<std::pair<engine::AnswerSink, MessageBoxAnswer>*>(data);
        pending->first(pending->second);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      new std::pair<engine::AnswerSink, MessageBoxAnswer>(std::move(answer), value));
}

TEST(MessageBoxRelay, TheMainThreadWaitsInANestedLoopAndQueuedWorkRuns) {
  engine::RelayMessageBoxesFromThisThread();
  std::atomic<bool> queued_work_ran{false};
  g_idle_add(
      [](gpointer flag) -> gboolean {
        *static_cast<std::atomic<bool>*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &queued_work_ran);
  const MessageBoxAnswer answer =
      engine::WaitForAnswer([](engine::AnswerSink sink) { AnswerLater(std::move(sink), MessageBoxAnswer::kOk); });
  EXPECT_EQ(MessageBoxAnswer::kOk, answer);
  EXPECT_TRUE(queued_work_ran);
}

TEST(MessageBoxRelay, ATaskThreadWaitsWhileTheMainThreadSendsTheBox) {
  engine::RelayMessageBoxesFromThisThread();
  const std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> sent_on_main{false};
  std::atomic<int> answer{-1};
  std::thread task([&] {
    answer = static_cast<int>(engine::WaitForAnswer([&](engine::AnswerSink sink) {
      sent_on_main = std::this_thread::get_id() == main_thread;
      AnswerLater(std::move(sink), MessageBoxAnswer::kCancel);
    }));
  });
  brelt_test::WaitUntil(
      [&] {
        g_main_context_iteration(nullptr, FALSE);
        return answer >= 0;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(1));
  task.join();
  EXPECT_EQ(static_cast<int>(MessageBoxAnswer::kCancel), answer);
  EXPECT_TRUE(sent_on_main);
}

}  // namespace
