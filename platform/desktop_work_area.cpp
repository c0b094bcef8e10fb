// The work area of the primary monitor, as GDK reports it (the window
// manager's _NET_WORKAREA where there is one, else the whole monitor).
#include "platform/desktop_work_area.h"

#include <gtk/gtk.h>

#include "platform/gtk_main_context.h"

namespace platform {

bool GetDesktopWorkArea(WorkArea* area) {
  if (!EnsureGtkDisplay()) return false;
  bool found = false;
  RunOnGtkMainContext([&] {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle rect;
    gdk_monitor_get_workarea(monitor, &rect);
    *area = WorkArea{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    found = true;
  });
  return found;
}

}  // namespace platform
