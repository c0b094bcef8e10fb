// Renderer message boxes, carried to the view of a page of this process.
#include "engine/webext/renderer_message_boxes.h"

#include <webkit2/webkit-web-extension.h>

#include <iostream>
#include <memory>

#include "engine/ipc/message_box_relay.h"
#include "engine/ipc/user_message_codec.h"
#include "engine/webext/web_process.h"
#include "platform/message_box.h"

namespace engine {

namespace {

using platform::MessageBoxAnswer;
using platform::MessageBoxButtons;

// Caption and text are kept only for the failure log; the box is created in Present and deleted in
// OnReply.
struct Box {
  std::string caption;
  std::string text;
  AnswerSink answer;
};

void OnReply(GObject* page, GAsyncResult* result, gpointer data) {
  // Taking ownership here frees the box on both the failure and the reply path.
  std::unique_ptr<Box> box(static_cast<Box*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  // With no reply, answering kNone keeps the waiter from waiting for ever.
  if (!reply) {
    std::cerr << "message box not shown (" << box->caption << ": " << box->text
              << "): " << (error ? error->message : "no reply") << std::endl;
    g_clear_error(&error);
    box->answer(MessageBoxAnswer::kNone);
    return;
  }
  box->answer(AnswerOf(webkit_user_message_get_parameters(reply)));
  g_object_unref(reply);
}

MessageBoxAnswer Present(WebProcess* web_process, const std::string& caption, const std::string& text,
                         MessageBoxButtons buttons) {
  // Each path below hands the sink exactly one answer: at once when there is no page, otherwise
  // from OnReply.
  return WaitForAnswer([&](AnswerSink answer) {
    WebKitWebPage* page = web_process->AnyPage();
    if (!page) {
      // No view to show it in: the box goes where a box without display goes.
      std::cerr << caption << "\n" << text << std::endl;
      answer(MessageBoxAnswer::kNone);
      return;
    }
    // The sink moves into a heap box that travels as the callback's data; OnReply owns it from
    // then on.
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(kMessageBoxUserMessage, MessageBoxToVariant(caption, text, buttons)),
        nullptr, OnReply, new Box{caption, text, std::move(answer)});
  });
}

}  // namespace

void PresentMessageBoxesInBrowser(WebProcess* web_process) {
  RelayMessageBoxesFromThisThread();
  // The presenter keeps only the raw `web_process` pointer, hence the header's lifetime rule.
  platform::SetMessageBoxPresenter([web_process](const std::string& caption, const std::string& text,
                                                 MessageBoxButtons buttons) {
    return Present(web_process, caption, text, buttons);
  });
}

}  // namespace engine
