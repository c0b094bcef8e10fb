// How a browser's client decides on something dragged onto a browser.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/ref_counted.h"

enum cef_drag_operations_mask_t {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_MOVE = 16,
};

class CefDragData : public virtual CefBaseRefCounted {
 public:
  // True when a link (an address that is not a local file) is dragged.
  virtual bool IsLink() = 0;
};

class CefDragHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_drag_operations_mask_t DragOperationsMask;
  // True refuses the drag.
  virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data, DragOperationsMask mask) {
    (void)browser, (void)drag_data, (void)mask;
    return false;
  }
};
