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
#include "engine/common/ref_counted.h"

class ClientHandler : public CefClient, public CefLifeSpanHandler {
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

  // CefClient
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, const CefPopupFeatures& popup_features,
                     CefWindowInfo& window_info, CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

 private:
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
  std::mutex lock_;

  IMPLEMENT_REFCOUNTING(ClientHandler);
};
