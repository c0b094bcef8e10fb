// Message boxes between the web process and the browser process.
#include "engine/ipc/message_box_relay.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

namespace {

using platform::MessageBoxAnswer;

// A default id matches no thread, so until RelayMessageBoxesFromThisThread runs, every
// WaitForAnswer takes the blocking branch.
std::thread::id g_main_thread;

// Shared by the waiter and its sink, so a sink called after the waiter returned still writes into
// live state.
struct Waiting {
  std::mutex mutex;
  std::condition_variable answered_signal;
  bool answered = false;
  MessageBoxAnswer answer = MessageBoxAnswer::kNone;
  GMainLoop* nested_loop = nullptr;  // when the main thread waits
};

// Only the first call counts: later calls find answered set and return. The notify wakes a blocked
// waiter; quitting the loop ends a main-thread wait.
AnswerSink SinkFor(std::shared_ptr<Waiting> waiting) {
  return [waiting](MessageBoxAnswer answer) {
    {
      std::lock_guard<std::mutex> lock(waiting->mutex);
      if (waiting->answered) return;
      waiting->answer = answer;
      waiting->answered = true;
    }
    waiting->answered_signal.notify_all();
    if (waiting->nested_loop) g_main_loop_quit(waiting->nested_loop);
  };
}

struct Sending {
  std::function<void(AnswerSink)> send;
  AnswerSink sink;
};

}  // namespace

GVariant* MessageBoxToVariant(const std::string& caption, const std::string& text,
                              platform::MessageBoxButtons buttons) {
  return g_variant_new("(ssi)", caption.c_str(), text.c_str(), static_cast<gint32>(buttons));
}

GVariant* ShowMessageBoxOf(GVariant* parameters) {
  MessageBoxAnswer answer = MessageBoxAnswer::kNone;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssi)"))) {
    const char* caption = nullptr;
    const char* text = nullptr;
    gint32 buttons = 0;
    g_variant_get(parameters, "(&s&si)", &caption, &text, &buttons);
    // Any buttons value but kOkCancel shows an OK-only box.
    const auto shown = buttons == static_cast<gint32>(platform::MessageBoxButtons::kOkCancel)
                           ? platform::MessageBoxButtons::kOkCancel
                           : platform::MessageBoxButtons::kOk;
    answer = platform::ShowMessageBox(caption, text, shown);
  }
  return g_variant_new_int32(static_cast<gint32>(answer));
}

MessageBoxAnswer AnswerOf(GVariant* reply_parameters) {
  if (!reply_parameters || !g_variant_is_of_type(reply_parameters, G_VARIANT_TYPE_INT32)) {
    return MessageBoxAnswer::kNone;
  }
  // Compared case by case, so an integer that names no answer becomes kNone.
  switch (g_variant_get_int32(reply_parameters)) {
    case static_cast<gint32>(MessageBoxAnswer::kOk):
      return MessageBoxAnswer::kOk;
    case static_cast<gint32>(MessageBoxAnswer::kCancel):
      return MessageBoxAnswer::kCancel;
    default:
      return MessageBoxAnswer::kNone;
  }
}

void RelayMessageBoxesFromThisThread() { g_main_thread = std::this_thread::get_id(); }

MessageBoxAnswer WaitForAnswer(const std::function<void(AnswerSink)>& send) {
  auto waiting = std::make_shared<Waiting>();
  if (std::this_thread::get_id() == g_main_thread) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    waiting->nested_loop = loop;
    send(SinkFor(waiting));
    // send may call the sink before returning, and then the loop never runs; otherwise it runs
    // until the sink quits it.
    if (!waiting->answered) g_main_loop_run(loop);
    waiting->nested_loop = nullptr;
    g_main_loop_unref(loop);
    return waiting->answer;
  }
  // Queued for the main thread, never run here: only it may talk to WebKit.
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
        sending->send(sending->sink);
        return G_SOURCE_REMOVE;
      },
      new Sending{send, SinkFor(waiting)});
  std::unique_lock<std::mutex> lock(waiting->mutex);
  // The predicate covers an answer that came before the wait began as well as a spurious wake.
  waiting->answered_signal.wait(lock, [&] { return waiting->answered; });
  return waiting->answer;
}

}  // namespace engine
