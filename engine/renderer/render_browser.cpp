// The render process's browsers and frames.
#include "engine/renderer/render_browser.h"

#include <iostream>

namespace engine {

RenderBrowser::RenderBrowser(int identifier, bool is_popup, std::shared_ptr<BrowserEnd> end)
    : identifier_(identifier), is_popup_(is_popup), end_(std::move(end)) {}

// Compares identifiers only, so any browser object with the same identifier counts as the same;
// null is never the same.
bool RenderBrowser::IsSame(CefRefPtr<CefBrowser> that) {
  return that && that->GetIdentifier() == identifier_;
}

CefRefPtr<CefFrame> RenderBrowser::GetMainFrame() { return main_frame_; }

bool RenderBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  // A message for any process but the browser's, a null message or a browser without an end is
  // refused with false; otherwise the end's answer is returned.
  if (target_process != PID_BROWSER || !message || !end_) return false;
  return end_->SendToBrowser(message);
}

RenderFrame::RenderFrame(CefRefPtr<RenderBrowser> browser, bool is_main, const std::string& url)
    : browser_(std::move(browser)), is_main_(is_main), url_(url) {
  // The browser keeps only a raw pointer to its main frame, and a later main frame replaces it.
  if (is_main_) browser_->main_frame_ = this;
}

RenderFrame::~RenderFrame() {
  // Cleared only while it still points here, so a newer main frame that replaced this one stays
  // registered.
  if (browser_->main_frame_ == this) browser_->main_frame_ = nullptr;
}

void RenderFrame::LoadURL(const CefString& url) {
  std::cerr << "LoadURL(" << url.ToString() << ") is not available in the render process" << std::endl;
}

void RenderFrame::LoadString(const CefString&, const CefString& url) {
  std::cerr << "LoadString(" << url.ToString() << ") is not available in the render process" << std::endl;
}

void RenderFrame::ExecuteJavaScript(const CefString&, const CefString& script_url, int) {
  std::cerr << "ExecuteJavaScript(" << script_url.ToString() << ") is not available in the render process"
            << std::endl;
}

}  // namespace engine
