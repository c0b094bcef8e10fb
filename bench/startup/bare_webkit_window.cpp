// The reference of the start-up benchmark: the least a program needs to show a
// page with WebKitGTK (one GtkWindow with one WebKitWebView), loading the
// address given as its only argument until the window is closed. The window
// covers the work area, as brelt's does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/work_area_window.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  CoverWorkArea(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
