// The context menu of a view for the client's context-menu handler: WebKit's
// menu as a CefMenuModel that the handler may clear or extend with items of
// its own, and those items' commands back to the handler.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "engine/browser/gobject_ptr.h"
#include "engine/browser/view_signals.h"
#include "engine/browser/web_view_browser.h"
#include "engine/common/context_menu_handler.h"

namespace engine {

namespace {

// Computes its flags once, from WebKit's hit-test context bits, so the handler and every later
// command see the same flags.
class HitTestParams : public CefContextMenuParams {
 public:
  HitTestParams(WebKitWebView* view, WebKitHitTestResult* hit) {
    const guint context = webkit_hit_test_result_get_context(hit);
    // A view with a URI counts as a page; a right-click on a linked image in a loaded page gives
    // PAGE, LINK and MEDIA together. Images and other media both map to MEDIA.
    int flags = webkit_web_view_get_uri(view) ? CM_TYPEFLAG_PAGE : CM_TYPEFLAG_NONE;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) flags |= CM_TYPEFLAG_LINK;
    if (context & (WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE | WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA))
      flags |= CM_TYPEFLAG_MEDIA;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) flags |= CM_TYPEFLAG_SELECTION;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) flags |= CM_TYPEFLAG_EDITABLE;
    flags_ = static_cast<TypeFlags>(flags);
  }
  TypeFlags GetTypeFlags() override { return flags_; }

 private:
  TypeFlags flags_;
  IMPLEMENT_REFCOUNTING(HitTestParams);
};

// "&Show" becomes GTK's "_Show"; "&&" an ampersand, "_" a literal underscore.
std::string MnemonicLabel(const std::string& label) {
  std::string result;
  for (size_t i = 0; i < label.size(); ++i) {
    // The pair test comes first so "&&" yields one ampersand; "Save && &Quit" becomes "Save &
    // _Quit", and a lone trailing "&" becomes "_".
    if (label[i] == '&' && i + 1 < label.size() && label[i + 1] == '&') {
      result += '&';
      ++i;
    } else if (label[i] == '&') {
      result += '_';
    } else if (label[i] == '_') {
      result += "__";
    } else {
      result += label[i];
    }
  }
  return result;
}

// The menu WebKit is about to show. The embedder's items are GActions whose
// activation reaches the handler, for as long as the menu's browser lives.
class WebKitMenuModel : public CefMenuModel {
 public:
  // The menu is borrowed, not referenced; the browser and params are kept so each added item can
  // carry them to its command.
  WebKitMenuModel(WebKitContextMenu* menu, CefRefPtr<WebViewBrowser> browser, CefRefPtr<CefContextMenuParams> params)
      : menu_(menu), browser_(std::move(browser)), params_(std::move(params)) {}

  int GetCount() override { return static_cast<int>(webkit_context_menu_get_n_items(menu_)); }
  // Removes WebKit's own items too, and forgets this model's actions so SetEnabled no longer finds
  // them.
  bool Clear() override {
    webkit_context_menu_remove_all(menu_);
    actions_.clear();
    return true;
  }
  bool AddSeparator() override {
    webkit_context_menu_append(menu_, webkit_context_menu_item_new_separator());
    return true;
  }
  bool AddItem(int command_id, const CefString& label) override {
    const std::string name = "brelt-command-" + std::to_string(command_id);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    // Each handler owns a Command with its own browser and params references; the destroy notifier
    // deletes it when the handler is disconnected, at the latest when the action is finalized.
    g_signal_connect_data(action, "activate", G_CALLBACK(OnActivate), new Command{browser_, params_, command_id},
                          [](gpointer data, GClosure*) { delete static_cast<Command*>(data); }, GConnectFlags(0));
    webkit_context_menu_append(
        menu_, webkit_context_menu_item_new_from_gaction(G_ACTION(action), MnemonicLabel(label).c_str(), nullptr));
    // Keeps the action reachable for SetEnabled after it has gone into the menu.
    actions_.emplace_back(command_id, GObjectPtr<GSimpleAction>(action));
    return true;
  }
  // Changes only the first item added with that id; returns false for ids this model did not add,
  // which includes WebKit's own items.
  bool SetEnabled(int command_id, bool enabled) override {
    for (auto& entry : actions_) {
      if (entry.first != command_id) continue;
      g_simple_action_set_enabled(entry.second.get(), enabled);
      return true;
    }
    return false;
  }

 private:
  struct Command {
    CefRefPtr<WebViewBrowser> browser;
    CefRefPtr<CefContextMenuParams> params;
    int command_id;
  };

  // Activation reaches the handler only while the browser still has its view and a client;
  // otherwise choosing the item does nothing. The frame is always the main frame and no event
  // flags are passed.
  static void OnActivate(GSimpleAction*, GVariant*, gpointer data) {
    auto* command = static_cast<Command*>(data);
    CefRefPtr<WebViewBrowser> browser = command->browser;
    CefRefPtr<CefContextMenuHandler> handler =
        browser->web_view() && browser->client() ? browser->client()->GetContextMenuHandler() : nullptr;
    if (handler)
      handler->OnContextMenuCommand(browser.get(), browser->GetMainFrame(), command->params, command->command_id,
                                    EVENTFLAG_NONE);
  }

  WebKitContextMenu* menu_;
  CefRefPtr<WebViewBrowser> browser_;
  CefRefPtr<CefContextMenuParams> params_;
  // The menu items hold their own references to these.
  std::vector<std::pair<int, GObjectPtr<GSimpleAction>>> actions_;
  IMPLEMENT_REFCOUNTING(WebKitMenuModel);
};

// Returning FALSE lets WebKit show its menu unchanged when the view's browser or its context-menu
// handler is absent.
gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  CefRefPtr<WebViewBrowser> browser = WebViewBrowserOf(view);
  CefRefPtr<CefContextMenuHandler> handler =
      browser && browser->client() ? browser->client()->GetContextMenuHandler() : nullptr;
  if (!handler) return FALSE;
  // One params object is shared by the model and every command it creates.
  CefRefPtr<CefContextMenuParams> params = new HitTestParams(view, hit);
  handler->OnBeforeContextMenu(browser.get(), browser->GetMainFrame(), params,
                               new WebKitMenuModel(menu, browser, params));
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

// Connected without user data: the handler looks up the browser from the view on each menu.
void ConnectContextMenu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
}

}  // namespace engine
