// The browser half of the round-trip reference: one window with one web view
// that loads the extension of the folder given as the first argument and the
// address given as the second, and answers each message with a reply that
// carries the request id, suc false and a text, as brelt's browser answers
// brelt.updateRt. The window covers the work area, as brelt's does. With an
// inspector address as the third argument ("127.0.0.1:PORT") its page can be
// inspected remotely, as brelt's pages can with remote debugging on (the
// default): WebKit's inspector server runs and the developer extras are on.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/work_area_window.h"

namespace {

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  const char* id = g_variant_get_string(webkit_user_message_get_parameters(message), nullptr);
  webkit_user_message_send_reply(
      message, webkit_user_message_new("bench.round-trip",
                                        g_variant_new("(sbs)", id, FALSE, "updateRt is not available in this build")));
  return TRUE;
}

void OnInitializeWebExtensions(WebKitWebContext* context, gpointer folder) {
  webkit_web_context_set_web_extensions_directory(context, static_cast<const char*>(folder));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3) return 2;
  // Read by WebKit when its first web context is made.
  if (argc > 3) g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", argv[3], TRUE);
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions",
                   G_CALLBACK(OnInitializeWebExtensions), argv[1]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  CoverWorkArea(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new();
  if (argc > 3) webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
