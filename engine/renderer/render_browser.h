// The render process's view of a browser and its frames. Messages that the
// renderer sends to the browser process go to a BrowserEnd: the web page's
// connection to its view in the web process, or a recorder in tests.
#pragma once

#include <memory>
#include <string>

#include "engine/common/browser.h"
#include "engine/common/frame.h"
#include "engine/common/process_message.h"
#include "engine/common/ref_counted.h"

namespace engine {

class BrowserEnd {
 public:
  virtual ~BrowserEnd() = default;
  // False when the message cannot go.
  virtual bool SendToBrowser(CefRefPtr<CefProcessMessage> message) = 0;
  // Tells the browser side whether the page's focus is in an editable field.
  virtual void ReportEditableFocus(bool editable) { (void)editable; }
};

class RenderFrame;

class RenderBrowser : public CefBrowser {
 public:
  RenderBrowser(int identifier, bool is_popup, std::shared_ptr<BrowserEnd> end);

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return is_popup_; }
  // Null before the main frame has shown a document.
  CefRefPtr<CefFrame> GetMainFrame() override;
  // Only towards the browser process.
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;
  void ReportEditableFocus(bool editable) { end_->ReportEditableFocus(editable); }

 private:
  friend class RenderFrame;

  const int identifier_;
  const bool is_popup_;
  std::shared_ptr<BrowserEnd> end_;
  RenderFrame* main_frame_ = nullptr;  // kept by whoever keeps the frame; cleared when it goes
  IMPLEMENT_REFCOUNTING(RenderBrowser);
};

class RenderFrame : public CefFrame {
 public:
  RenderFrame(CefRefPtr<RenderBrowser> browser, bool is_main, const std::string& url);
  ~RenderFrame() override;

  bool IsMain() override { return is_main_; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }
  // Loading is asked of the browser process, not of a renderer.
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& html, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;

  // The document shown now; set when a new document's context is made.
  void SetURL(const std::string& url) { url_ = url; }

 private:
  CefRefPtr<RenderBrowser> browser_;
  const bool is_main_;
  std::string url_;
  IMPLEMENT_REFCOUNTING(RenderFrame);
};

}  // namespace engine
