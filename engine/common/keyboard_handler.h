// How a browser's client sees key events before the page does.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/ref_counted.h"

enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
};

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  // The key's virtual-key code: 0x20 for the space bar, the upper-case letter
  // for a letter, the digit for a digit; 0 for keys without one here.
  int windows_key_code = 0;
  // True while the page's focus is in an editable field.
  bool focus_on_editable_field = false;
};

// The native event behind a CefKeyEvent (a GdkEvent*).
typedef void* CefEventHandle;

class CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  // True consumes the event: the page never sees it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                             bool* is_keyboard_shortcut) {
    (void)browser, (void)event, (void)os_event, (void)is_keyboard_shortcut;
    return false;
  }
};
