// The embedder's top-level window over a GtkWindow whose only child is a
// GtkLayout: children keep the position and size the embedder gives them.
#include "engine/browser/top_level_window.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/regular_file.h"

namespace engine {

namespace {

constexpr int kIconSize = 32;

// The icon's bytes, read only from a regular file: the image loader opens by
// name and would wait for good on a FIFO there, before the window shows.
std::optional<std::string> IconBytes(const std::string& icon_path) {
  try {
    return platform::ReadRegularFile(icon_path);
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;  // unreadable: as a missing icon
  }
}

void SetIconFromFile(GtkWindow* window, const std::string& icon_path) {
  if (icon_path.empty()) return;
  const std::optional<std::string> bytes = IconBytes(icon_path);
  if (!bytes) return;  // a missing or unreadable icon is not an error: the window has none
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
  GdkPixbuf* icon = gdk_pixbuf_new_from_stream_at_scale(stream, kIconSize, kIconSize, TRUE, nullptr, nullptr);
  g_object_unref(stream);
  if (!icon) return;  // not an image the loader knows: as a missing icon
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

// The window's frame offers a title with the window menu, a border to resize
// it by and a close button, but neither minimise nor maximise: the window
// covers the work area and stays there. Window managers read this from the
// window once it exists on the display.
void OfferNoMinimiseOrMaximise(GtkWidget* window, gpointer) {
  GdkWindow* frame = gtk_widget_get_window(window);
  gdk_window_set_functions(frame, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      frame, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

}  // namespace

std::unique_ptr<TopLevelWindow> TopLevelWindow::Create(const std::string& title, const std::string& icon_path,
                                                       const CefRect& bounds, WindowProcedure* procedure) {
  if (!gdk_display_get_default()) return nullptr;
  return std::unique_ptr<TopLevelWindow>(new TopLevelWindow(title, icon_path, bounds, procedure));
}

TopLevelWindow::TopLevelWindow(const std::string& title, const std::string& icon_path, const CefRect& bounds,
                               WindowProcedure* procedure)
    : procedure_(procedure) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  SetIconFromFile(GTK_WINDOW(window_), icon_path);
  gtk_window_set_default_size(GTK_WINDOW(window_), bounds.width, bounds.height);
  gtk_window_move(GTK_WINDOW(window_), bounds.x, bounds.y);
  client_area_ = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(window_), client_area_);
  gtk_widget_show(client_area_);
  g_signal_connect(window_, "realize", G_CALLBACK(OfferNoMinimiseOrMaximise), nullptr);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroyed), this);
  g_signal_connect(client_area_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
}

TopLevelWindow::~TopLevelWindow() {
  CancelPendingSize();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(client_area_, this);
    gtk_widget_destroy(window_);
  }
}

void TopLevelWindow::Show() {
  if (window_) gtk_widget_show(window_);
}

CefRect TopLevelWindow::GetClientRect() const {
  CefRect rect;
  if (!client_area_) return rect;
  GtkAllocation allocation;
  gtk_widget_get_allocation(client_area_, &allocation);
  if (gtk_widget_get_realized(client_area_) && allocation.width > 1 && allocation.height > 1) {
    rect.width = allocation.width;
    rect.height = allocation.height;
  } else {
    // Not laid out yet: the window's requested size is the client area's.
    gtk_window_get_default_size(GTK_WINDOW(window_), &rect.width, &rect.height);
  }
  return rect;
}

int TopLevelWindow::OnDeleteEvent(GtkWidget*, void*, TopLevelWindow* self) {
  return self->procedure_ && self->procedure_->OnCloseRequest() ? TRUE : FALSE;
}

void TopLevelWindow::OnDestroyed(GtkWidget*, TopLevelWindow* self) {
  self->CancelPendingSize();
  if (self->procedure_) self->procedure_->OnDestroy();
  self->window_ = nullptr;
  self->client_area_ = nullptr;
}

void TopLevelWindow::OnSizeAllocate(GtkWidget*, void* allocation, TopLevelWindow* self) {
  const auto* size = static_cast<GtkAllocation*>(allocation);
  if (size->width == self->last_width_ && size->height == self->last_height_) return;
  self->last_width_ = size->width;
  self->last_height_ = size->height;
  // The procedure may resize children, which GTK does not take in the middle
  // of a layout pass: the event arrives once the pass is over.
  if (!self->pending_size_) self->pending_size_ = g_idle_add(DeliverSize, self);
}

int TopLevelWindow::DeliverSize(void* data) {
  auto* self = static_cast<TopLevelWindow*>(data);
  self->pending_size_ = 0;
  if (self->procedure_) self->procedure_->OnSize();
  return G_SOURCE_REMOVE;
}

void TopLevelWindow::CancelPendingSize() {
  if (pending_size_) g_source_remove(pending_size_);
  pending_size_ = 0;
}

void MoveChildWindow(CefWindowHandle child, const CefRect& bounds) {
  if (!child) return;
  GtkWidget* parent = gtk_widget_get_parent(child);
  if (GTK_IS_LAYOUT(parent)) gtk_layout_move(GTK_LAYOUT(parent), child, bounds.x, bounds.y);
  gtk_widget_set_size_request(child, bounds.width, bounds.height);
}

CefWindowHandle GetParentWindow(CefWindowHandle window) { return window ? gtk_widget_get_parent(window) : nullptr; }

void SetWindowText(CefWindowHandle window, const std::string& text) {
  GtkWidget* toplevel = window ? gtk_widget_get_toplevel(window) : nullptr;
  if (toplevel && GTK_IS_WINDOW(toplevel)) gtk_window_set_title(GTK_WINDOW(toplevel), text.c_str());
}

}  // namespace engine
