// The browser client of brelt: every browser of a run (the main window's and
// each popup) reports to it. It keeps the main browser and the popups, counts
// the open browsers and ends the message loop when the last one has closed.
#pragma once

#include <list>
#include <mutex>
#include <set>
#include <string>

#include "engine/browser/life_span_handler.h"
#include "engine/common/browser.h"
#include "engine/common/cef_types.h"
#include "engine/common/client.h"
#include "engine/common/context_menu_handler.h"
#include "engine/common/display_handler.h"
#include "engine/common/download_handler.h"
#include "engine/common/drag_handler.h"
#include "engine/common/geolocation_handler.h"
#include "engine/common/keyboard_handler.h"
#include "engine/common/load_handler.h"
#include "engine/common/ref_counted.h"
#include "engine/common/request_handler.h"
#include "shell/browser/custom_js_dialog.h"

class ClientHandler : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefDownloadHandler,
                      public CefDragHandler,
                      public CefGeolocationHandler,
                      public CefKeyboardHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler {
 public:
  // Offered the renderer's messages whose names the handler does not know.
  class ProcessMessageDelegate : public virtual CefBaseRefCounted {
   public:
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientHandler> handler, CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
      (void)handler, (void)browser, (void)source_process, (void)message;
      return false;
    }
  };
  typedef std::set<CefRefPtr<ProcessMessageDelegate>> ProcessMessageDelegateSet;

  ClientHandler();
  ~ClientHandler() override;

  // The main browser, or empty before it exists and after it has closed.
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  // True once the main browser has agreed to close.
  bool IsClosing() const { return is_closing_; }
  std::string StartupUrl() const { return startup_url_; }

  // The number of open browsers of this process (main and popups).
  static int BrowserCount();

  // Opens the developer tools of `browser`: in a popup of this browser, or in
  // a new instance of the program with "external-devtools".
  void OpenDevTools(CefRefPtr<CefBrowser> browser);
  // The Documents folder joined with `file_name` (which stays inside it);
  // empty when there is no Documents folder.
  static std::string DownloadTargetPath(const std::string& file_name);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return js_dialog_handler_; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id, EventFlags event_flags) override;

  // CefDisplayHandler
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                        int line) override;

  // CefDownloadHandler
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;

  // CefDragHandler
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data, DragOperationsMask mask) override;

  // CefGeolocationHandler
  void OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requesting_url, int request_id,
                                      CefRefPtr<CefGeolocationCallback> callback) override;

  // CefKeyboardHandler
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, const CefPopupFeatures& popup_features,
                     CefWindowInfo& window_info, CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                   const CefString& error_text, const CefString& failed_url) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;

  // CefRequestHandler
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) override;

 private:
  // The path of "console.log", worked out on first use.
  std::string ConsoleLogPath();

  CefRefPtr<CefBrowser> browser_;
  std::list<CefRefPtr<CefBrowser>> popup_browsers_;
  int browser_id_ = 0;
  bool is_closing_ = false;
  std::string console_log_path_;
  // What the renderer last said about the focused node: true when it is editable.
  bool focus_on_editable_field_ = false;
  ProcessMessageDelegateSet process_message_delegates_;
  bool external_dev_tools_ = false;
  std::set<std::string> open_dev_tools_urls_;
  std::string startup_url_;
  bool mouse_cursor_change_disabled_ = false;
  CefRefPtr<CustomJsDialog> js_dialog_handler_ = new CustomJsDialog();
  std::mutex lock_;

  IMPLEMENT_REFCOUNTING(ClientHandler);
};
