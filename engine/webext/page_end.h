// The browser end of a web page in the web process: process messages leave
// as WebKit user messages to the page's view.
#pragma once

#include "engine/common/process_message.h"
#include "engine/renderer/render_browser.h"

typedef struct _WebKitWebPage WebKitWebPage;

namespace engine {

class PageEnd : public BrowserEnd {
 public:
  // Holds `page` weakly: once the page has gone, nothing can be sent.
  explicit PageEnd(WebKitWebPage* page);
  ~PageEnd() override;
  PageEnd(const PageEnd&) = delete;
  PageEnd& operator=(const PageEnd&) = delete;

  bool SendToBrowser(CefRefPtr<CefProcessMessage> message) override;
  void ReportEditableFocus(bool editable) override;

 private:
  WebKitWebPage* page_;
};

}  // namespace engine
