// GTK work raised on a worker thread runs where GTK's loop runs, and the
// worker waits for it; with no loop anywhere it runs on the caller.
#include "platform/gtk_main_context.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

TEST(GtkMainContextTest, WithoutLoopWorkRunsOnTheCallingThread) {
  std::thread::id ran_on;
  std::thread worker([&] { RunOnGtkMainContext([&] { ran_on = std::this_thread::get_id(); }); });
  std::thread::id worker_id = worker.get_id();
  worker.join();
  EXPECT_EQ(ran_on, worker_id);
}

TEST(GtkMainContextTest, WithLoopWorkRunsOnTheLoopThreadAndTheWorkerWaits) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread::id ran_on;
  std::atomic<bool> worker_returned{false};
  bool finished_before_return = false;
  std::thread worker([&] {
    // Give the loop time to take the context, so the work cannot run here.
    while (!g_main_loop_is_running(loop)) std::this_thread::yield();
    RunOnGtkMainContext([&] {
      ran_on = std::this_thread::get_id();
      finished_before_return = !worker_returned;
    });
    worker_returned = true;
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(finished_before_return);
}

}  // namespace
}  // namespace platform
