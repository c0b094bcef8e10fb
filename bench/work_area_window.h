// The reference windows of the benchmarks cover the work area of the primary
// monitor, as brelt's window does, so that both draw the same number of pixels.
#pragma once

#include <gtk/gtk.h>

inline void CoverWorkArea(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x, area.y);
  gtk_window_set_default_size(window, area.width, area.height);
}
