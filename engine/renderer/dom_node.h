// The node that has the focus in a page, as far as the render-process events
// describe it.
#pragma once

#include "engine/common/ref_counted.h"

class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  explicit CefDOMNode(bool editable) : editable_(editable) {}
  // A text field, a text area or an element whose content is editable.
  bool IsEditable() const { return editable_; }

 private:
  const bool editable_;
  IMPLEMENT_REFCOUNTING(CefDOMNode);
};
