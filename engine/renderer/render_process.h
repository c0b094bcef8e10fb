// Drives the application's render-process handler: the engine's side of every
// render-process event. The web-process extension feeds it from WebKit's
// signals; tests feed it directly with standalone JavaScriptCore contexts.
// Everything here runs on the renderer thread.
#pragma once

#include <functional>

#include "engine/common/app.h"
#include "engine/common/process_message.h"
#include "engine/common/ref_counted.h"
#include "engine/common/render_process_handler.h"
#include "engine/renderer/render_browser.h"
#include "engine/renderer/v8_context.h"

struct _JSCContext;

namespace engine {

class RenderProcess {
 public:
  // Decides whether the registered extensions are installed into a new context.
  using ExtensionFilter = std::function<bool(CefRefPtr<CefV8Context> context)>;

  explicit RenderProcess(CefRefPtr<CefApp> app);
  ~RenderProcess();
  RenderProcess(const RenderProcess&) = delete;
  RenderProcess& operator=(const RenderProcess&) = delete;

  // OnRenderThreadCreated, then OnWebKitInitialized.
  void Start();
  void SetExtensionFilter(ExtensionFilter filter) { extension_filter_ = std::move(filter); }

  void BrowserCreated(CefRefPtr<RenderBrowser> browser);
  void BrowserDestroyed(CefRefPtr<RenderBrowser> browser);

  // A frame shows a new document whose global scope is `context`: makes its
  // context, installs the extensions (when the filter lets it), starts the
  // focus tracking and tells the handler. Must run before the document's own
  // scripts.
  CefRefPtr<CefV8Context> CreateContext(CefRefPtr<RenderBrowser> browser, CefRefPtr<RenderFrame> frame,
                                        _JSCContext* context);
  // The context's document or frame has gone: tells the handler, then the
  // context can no longer be entered.
  void ReleaseContext(CefRefPtr<CefV8Context> context);

  // A message from the browser process; true when the handler took it.
  bool DeliverMessage(CefRefPtr<RenderBrowser> browser, CefRefPtr<CefProcessMessage> message);
  // `has_node` false: nothing has the focus any more.
  void FocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool has_node, bool editable);

 private:
  void TrackFocus(CefRefPtr<CefV8Context> context);

  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  ExtensionFilter extension_filter_;
};

}  // namespace engine
