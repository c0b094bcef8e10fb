// Keys and drags offered to the client's keyboard and drag handlers before
// WebKit (and so the page) sees them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "engine/browser/view_signals.h"
#include "engine/browser/web_view_browser.h"
#include "engine/common/drag_handler.h"
#include "engine/common/keyboard_handler.h"

namespace engine {

namespace {

// The virtual-key code of a GDK key value, for the keys that have one here.
int WindowsKeyCode(guint keyval) {
  // Uppercasing first makes a letter's case irrelevant: 'q' and 'Q' both give 'Q', so the code is
  // 81. Space, digits and capital letters then serve as their own codes.
  const guint32 character = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
  if (character == ' ' || (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z'))
    return static_cast<int>(character);
  // Other keys get a code only for these four; any other key gets 0.
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return 0x08;
    case GDK_KEY_Tab:
      return 0x09;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 0x0D;
    case GDK_KEY_Escape:
      return 0x1B;
    default:
      return 0;
  }
}

// Returns the keyboard handler's answer. TRUE stops the key here, and FALSE lets GTK pass it on to
// WebKit and the page. A release becomes KEYUP and anything else RAWKEYDOWN, and the GDK event
// itself travels along as the native event.
gboolean OnKey(GtkWidget* widget, GdkEventKey* gdk_event, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(WEBKIT_WEB_VIEW(widget));
  CefRefPtr<CefKeyboardHandler> handler =
      browser && browser->client() ? browser->client()->GetKeyboardHandler() : nullptr;
  // With no client or keyboard handler, FALSE leaves the key to WebKit as usual.
  if (!handler) return FALSE;
  CefKeyEvent event;
  event.type = gdk_event->type == GDK_KEY_RELEASE ? KEYEVENT_KEYUP : KEYEVENT_RAWKEYDOWN;
  event.windows_key_code = WindowsKeyCode(gdk_event->keyval);
  // Set from the renderer's editable-focus user message, which OnUserMessage stores on the
  // browser.
  event.focus_on_editable_field = browser->focus_on_editable_field();
  bool is_keyboard_shortcut = false;
  return handler->OnPreKeyEvent(browser.get(), event, reinterpret_cast<GdkEvent*>(gdk_event), &is_keyboard_shortcut);
}

// What is dragged, known from the offered targets alone: a link of a page
// comes as a named URL, local files do not.
class TargetsDragData : public CefDragData {
 public:
  // Scans every offered target atom. Either named URL target marks the drag as a link, and the
  // other targets leave it unchanged.
  explicit TargetsDragData(GdkDragContext* context) {
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
      gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(item->data));
      if (std::strcmp(name, "_NETSCAPE_URL") == 0 || std::strcmp(name, "text/x-moz-url") == 0)
        has_link_ = true;
      // gdk_atom_name returns a newly allocated string, so each name is freed once it has been
      // compared.
      g_free(name);
    }
  }
  bool IsLink() override { return has_link_; }

 private:
  bool has_link_ = false;
  IMPLEMENT_REFCOUNTING(TargetsDragData);
};

// True only when a drag handler exists and its OnDragEnter refuses the drag. Each call builds a
// new TargetsDragData and offers copy, link and move together.
bool DragRefused(GtkWidget* widget, GdkDragContext* context) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(WEBKIT_WEB_VIEW(widget));
  CefRefPtr<CefDragHandler> handler = browser && browser->client() ? browser->client()->GetDragHandler() : nullptr;
  if (!handler) return false;
  const auto allowed =
      static_cast<CefDragHandler::DragOperationsMask>(DRAG_OPERATION_COPY | DRAG_OPERATION_LINK | DRAG_OPERATION_MOVE);
  return handler->OnDragEnter(browser.get(), new TargetsDragData(context), allowed);
}

// Runs on every motion event, so OnDragEnter is asked again and again during one drag. A zero
// action tells the source that nothing can drop here, and TRUE keeps WebKit from handling the
// motion.
gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!DragRefused(widget, context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

// A refused drop ends the drag as failed, with no deletion at the source. FALSE leaves the drop to
// WebKit.
gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!DragRefused(widget, context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

// No user data is attached, since each handler finds its browser from the view at the time the
// signal fires.
void ConnectInputEvents(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(view, "key-release-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
}

}  // namespace engine
