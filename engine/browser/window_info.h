// Where a browser's window goes: a child of an embedder's window at a
// rectangle, or (for popups) a top-level window of its own.
#pragma once

typedef struct _GtkWidget* CefWindowHandle;

struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct CefWindowInfo {
  // Empty: the browser gets a top-level window of its own.
  CefWindowHandle parent_window = nullptr;
  CefRect rect;

  void SetAsChild(CefWindowHandle parent, const CefRect& bounds) {
    parent_window = parent;
    rect = bounds;
  }
};

// What a page asked for when it opened a popup.
struct CefPopupFeatures {
  int x = 0;
  bool xSet = false;
  int y = 0;
  bool ySet = false;
  int width = 0;
  bool widthSet = false;
  int height = 0;
  bool heightSet = false;
};
