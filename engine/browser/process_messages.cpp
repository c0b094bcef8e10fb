// Process messages between a web view and its renderer, as WebKit user messages.
#include "engine/browser/process_messages.h"

#include <webkit2/webkit2.h>

#include <iostream>

#include "engine/browser/web_view_browser.h"
#include "engine/common/display_handler.h"
#include "engine/common/process_message.h"
#include "engine/ipc/message_box_relay.h"
#include "engine/ipc/user_message_codec.h"

namespace engine {

namespace {

// One Connection is allocated per connected view. The signal closure owns it and deletes it when
// the handler is disconnected or the view is finalised.
struct Connection {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefClient> client;
};

// A box raised in the renderer: shown here, answered to the renderer.
void ShowRendererMessageBox(WebKitUserMessage* message) {
  // The answer goes back as a reply under the same message name, to the message that raised the
  // box.
  GVariant* answer = ShowMessageBoxOf(webkit_user_message_get_parameters(message));
  webkit_user_message_send_reply(message, webkit_user_message_new(kMessageBoxUserMessage, answer));
}

// A message of the page's console, for the client's display handler.
void ReportConsoleMessage(const Connection& connection, GVariant* parameters) {
  // Parameters of any type other than (text, source, line) are dropped without a report. The
  // strings borrowed by "&s" stay valid only while `parameters` lives.
  if (!connection.client || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssi)"))) return;
  CefRefPtr<CefDisplayHandler> handler = connection.client->GetDisplayHandler();
  if (!handler) return;
  const gchar* text = nullptr;
  const gchar* source = nullptr;
  gint32 line = 0;
  g_variant_get(parameters, "(&s&si)", &text, &source, &line);
  handler->OnConsoleMessage(connection.browser, text, source, line);
}

// Dispatches by message name. TRUE marks a known message as handled, and an unknown name returns
// FALSE.
gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, kMessageBoxUserMessage) == 0) {
    ShowRendererMessageBox(message);
    return TRUE;
  }
  if (g_strcmp0(name, kConsoleUserMessage) == 0) {
    ReportConsoleMessage(*connection, parameters);
    return TRUE;
  }
  // Only a boolean is taken; it is what OnKey reports as focus_on_editable_field.
  if (g_strcmp0(name, kEditableFocusUserMessage) == 0) {
    CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
    if (browser && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN))
      browser->set_focus_on_editable_field(g_variant_get_boolean(parameters));
    return TRUE;
  }
  if (g_strcmp0(name, kProcessMessageUserMessage) != 0) return FALSE;
  CefRefPtr<CefProcessMessage> decoded = ProcessMessageFromVariant(parameters);
  // A message that cannot be decoded is still answered TRUE, so it is treated as handled and only
  // logged.
  if (!decoded) {
    std::cerr << "brelt: a message from a page was refused: it is malformed or more than a message may carry"
              << std::endl;
    return TRUE;
  }
  // Without a client, the decoded message is dropped.
  if (connection->client) {
    connection->client->OnProcessMessageReceived(connection->browser, PID_RENDERER, decoded);
  }
  return TRUE;
}

}  // namespace

void ConnectProcessMessages(WebKitWebView* view, CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client) {
  // Each call allocates a new Connection, and the destroy notify deletes it together with the
  // closure.
  g_signal_connect_data(view, "user-message-received", G_CALLBACK(OnUserMessage),
                        new Connection{std::move(browser), std::move(client)},
                        [](gpointer data, GClosure*) { delete static_cast<Connection*>(data); }, GConnectFlags(0));
}

}  // namespace engine
