// How a browser's client shapes the context menu before it is shown and
// carries out the commands of its own items.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/frame.h"
#include "engine/common/ref_counted.h"

enum cef_context_menu_type_flags_t {
  CM_TYPEFLAG_NONE = 0,
  CM_TYPEFLAG_PAGE = 1 << 0,
  CM_TYPEFLAG_FRAME = 1 << 1,
  CM_TYPEFLAG_LINK = 1 << 2,
  CM_TYPEFLAG_MEDIA = 1 << 3,
  CM_TYPEFLAG_SELECTION = 1 << 4,
  CM_TYPEFLAG_EDITABLE = 1 << 5,
};

enum cef_event_flags_t {
  EVENTFLAG_NONE = 0,
};

// The first command id free for the embedder's own items.
constexpr int MENU_ID_USER_FIRST = 26500;

// What was clicked.
class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  typedef cef_context_menu_type_flags_t TypeFlags;
  // PAGE whenever a page is shown; LINK, MEDIA, SELECTION and EDITABLE for
  // what lies under the pointer. FRAME is never set: the browser side does not
  // know the frames below the main frame.
  virtual TypeFlags GetTypeFlags() = 0;
};

// The menu about to be shown: the engine's own items first.
class CefMenuModel : public virtual CefBaseRefCounted {
 public:
  virtual int GetCount() = 0;
  // Removes every item; an empty menu is not shown.
  virtual bool Clear() = 0;
  virtual bool AddSeparator() = 0;
  // `label` marks its mnemonic with "&" ("&&" is an ampersand).
  virtual bool AddItem(int command_id, const CefString& label) = 0;
  // Only the embedder's own items can be disabled.
  virtual bool SetEnabled(int command_id, bool enabled) = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_event_flags_t EventFlags;

  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
    (void)browser, (void)frame, (void)params, (void)model;
  }
  // One of the embedder's items was chosen; true when it was carried out.
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params, int command_id,
                                    EventFlags event_flags) {
    (void)browser, (void)frame, (void)params, (void)command_id, (void)event_flags;
    return false;
  }
};
