// Renderer message boxes, shown by the browser process.
#include "engine/webext/renderer_message_boxes.h"

#include <webkit2/webkit-web-extension.h>

#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/ipc/user_message_codec.h"
#include "engine/webext/web_process.h"
#include "platform/message_box.h"

namespace engine {

namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxButtons;

struct PendingBox {
  std::string caption;
  std::string text;
  MessageBoxButtons buttons;
  WebProcess* web_process;
  GMainLoop* nested_loop = nullptr;  // main thread: the loop that waits
  std::mutex mutex;
  std::condition_variable answered_signal;
  bool answered = false;
  MessageBoxAnswer answer = MessageBoxAnswer::kNone;
};

std::thread::id g_main_thread;

void Finish(std::shared_ptr<PendingBox> box, MessageBoxAnswer answer) {
  {
    std::lock_guard<std::mutex> lock(box->mutex);
    box->answer = answer;
    box->answered = true;
  }
  box->answered_signal.notify_all();
  if (box->nested_loop) g_main_loop_quit(box->nested_loop);
}

void OnReply(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingBox>> box(static_cast<std::shared_ptr<PendingBox>*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  MessageBoxAnswer answer = MessageBoxAnswer::kNone;
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_INT32)) {
      answer = static_cast<MessageBoxAnswer>(g_variant_get_int32(parameters));
    }
    g_object_unref(reply);
  } else {
    std::cerr << "message box not shown (" << (*box)->caption << ": " << (*box)->text
              << "): " << (error ? error->message : "no reply") << std::endl;
    g_clear_error(&error);
  }
  Finish(*box, answer);
}

// Main thread: sends the box to the browser process.
void Send(std::shared_ptr<PendingBox> box) {
  WebKitWebPage* page = box->web_process->AnyPage();
  if (!page) {
    std::cerr << box->caption << "\n" << box->text << std::endl;
    Finish(box, MessageBoxAnswer::kNone);
    return;
  }
  GVariant* parameters = g_variant_new("(ssi)", box->caption.c_str(), box->text.c_str(),
                                       static_cast<gint32>(box->buttons));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kMessageBoxUserMessage, parameters), nullptr,
                                       OnReply, new std::shared_ptr<PendingBox>(box));
}

MessageBoxAnswer Present(WebProcess* web_process, const std::string& caption, const std::string& text,
                         MessageBoxButtons buttons) {
  auto box = std::make_shared<PendingBox>();
  box->caption = caption;
  box->text = text;
  box->buttons = buttons;
  box->web_process = web_process;
  if (std::this_thread::get_id() == g_main_thread) {
    box->nested_loop = g_main_loop_new(nullptr, FALSE);
    Send(box);
    if (!box->answered) g_main_loop_run(box->nested_loop);
    g_main_loop_unref(box->nested_loop);
    box->nested_loop = nullptr;
    return box->answer;
  }
  // Queued, never run on this thread: WebKit is only touched on the main thread.
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::shared_ptr<PendingBox>> held(static_cast<std::shared_ptr<PendingBox>*>(data));
        Send(*held);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<PendingBox>(box));
  std::unique_lock<std::mutex> lock(box->mutex);
  box->answered_signal.wait(lock, [&] { return box->answered; });
  return box->answer;
}

}  // namespace

void PresentMessageBoxesInBrowser(WebProcess* web_process) {
  g_main_thread = std::this_thread::get_id();
  platform::SetMessageBoxPresenter([web_process](const std::string& caption, const std::string& text,
                                                 MessageBoxButtons buttons) {
    return Present(web_process, caption, text, buttons);
  });
}

}  // namespace engine
