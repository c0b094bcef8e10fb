// Process messages from a web page to its view.
#include "engine/webext/page_end.h"

#include <webkit2/webkit-web-extension.h>

#include "engine/ipc/user_message_codec.h"

namespace engine {

PageEnd::PageEnd(WebKitWebPage* page) : page_(page) {
  g_object_add_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
}

PageEnd::~PageEnd() {
  if (page_) g_object_remove_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
}

bool PageEnd::SendToBrowser(CefRefPtr<CefProcessMessage> message) {
  if (!page_) return false;
  GVariant* packed = ProcessMessageToVariant(*message);
  if (!packed) return false;
  WebKitUserMessage* user_message = webkit_user_message_new(kProcessMessageUserMessage, packed);
  // No reply is awaited: the browser answers with a process message of its own.
  webkit_web_page_send_message_to_view(page_, user_message, nullptr, nullptr, nullptr);
  return true;
}

void PageEnd::ReportEditableFocus(bool editable) {
  if (!page_) return;
  webkit_web_page_send_message_to_view(
      page_, webkit_user_message_new(kEditableFocusUserMessage, g_variant_new_boolean(editable)), nullptr, nullptr,
      nullptr);
}

}  // namespace engine
