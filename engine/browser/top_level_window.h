// The embedder's top-level window: a titled, resizable window that can be
// neither minimised nor maximised, whose client area holds child windows
// (browsers) at positions the embedder chooses, and whose events go to the
// embedder's window procedure.
#pragma once

#include <memory>
#include <string>

#include "engine/browser/window_info.h"

typedef struct _GtkWidget GtkWidget;

namespace engine {

// What the embedder does on its window's events.
class WindowProcedure {
 public:
  virtual ~WindowProcedure() = default;
  // The client area changed size.
  virtual void OnSize() {}
  // A close request (the user's through the window manager, or the engine's);
  // true keeps the window, false lets it be destroyed.
  virtual bool OnCloseRequest() { return false; }
  // The window is being destroyed.
  virtual void OnDestroy() {}
};

class TopLevelWindow {
 public:
  // A hidden window at `bounds` (outer position and size), or empty when
  // there is no display. `icon_path` names an image file loaded at 32 x 32
  // pixels; a file that cannot be loaded leaves the window without icon.
  // `procedure` must outlive the window.
  static std::unique_ptr<TopLevelWindow> Create(const std::string& title, const std::string& icon_path,
                                                const CefRect& bounds, WindowProcedure* procedure);
  // Destroys the window when it still exists.
  ~TopLevelWindow();
  TopLevelWindow(const TopLevelWindow&) = delete;
  TopLevelWindow& operator=(const TopLevelWindow&) = delete;

  void Show();
  // The client area, at 0,0; empty once the window is gone.
  CefRect GetClientRect() const;
  // The parent for child windows (CefWindowInfo::SetAsChild).
  CefWindowHandle GetHandle() const { return client_area_; }

 private:
  TopLevelWindow(const std::string& title, const std::string& icon_path, const CefRect& bounds,
                 WindowProcedure* procedure);

  static int OnDeleteEvent(GtkWidget* widget, void* event, TopLevelWindow* self);
  static void OnDestroyed(GtkWidget* widget, TopLevelWindow* self);
  static void OnSizeAllocate(GtkWidget* widget, void* allocation, TopLevelWindow* self);
  static int DeliverSize(void* self);
  void CancelPendingSize();

  GtkWidget* window_ = nullptr;       // owned by GTK's list of top-level windows
  GtkWidget* client_area_ = nullptr;  // a child of window_
  WindowProcedure* procedure_;
  int last_width_ = -1;
  int last_height_ = -1;
  unsigned int pending_size_ = 0;  // the queued size event's source, or 0
};

// Moves the child window `child` to cover `bounds` of its parent's client area.
void MoveChildWindow(CefWindowHandle child, const CefRect& bounds);

// The window that holds `window`, or null for a top-level one.
CefWindowHandle GetParentWindow(CefWindowHandle window);
// Sets the caption of the top-level window that is or holds `window`.
void SetWindowText(CefWindowHandle window, const std::string& text);

}  // namespace engine
