// The web process's glue between WebKit and the render-process driver: pages
// become browsers, each frame's new document becomes a context (and the old
// one is released; a new top document starts without focus), user messages
// from the view become process messages.
#pragma once

#include <map>

#include "engine/common/app.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/render_browser.h"
#include "engine/renderer/render_process.h"
#include "engine/renderer/v8_context.h"

typedef struct _WebKitWebExtension WebKitWebExtension;
typedef struct _WebKitWebPage WebKitWebPage;
typedef struct _WebKitFrame WebKitFrame;
typedef struct _WebKitScriptWorld WebKitScriptWorld;
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _WebKitConsoleMessage WebKitConsoleMessage;
typedef struct _GObject GObject;

namespace engine {

class WebProcess {
 public:
  WebProcess(WebKitWebExtension* extension, CefRefPtr<CefApp> app);
  WebProcess(const WebProcess&) = delete;
  WebProcess& operator=(const WebProcess&) = delete;

  RenderProcess& process() { return process_; }
  // Any page of the process, for messages that belong to no page; null when none.
  WebKitWebPage* AnyPage() const;

  // Connects to WebKit's signals and tells the handler that the process runs.
  void Start();

 private:
  struct Frame {
    CefRefPtr<RenderFrame> frame;
    CefRefPtr<CefV8Context> context;
  };

  static void OnPageCreated(WebKitWebExtension* extension, WebKitWebPage* page, void* self);
  static void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                    void* self);
  static int OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, void* self);
  // Hands each console message to the browser side.
  static void OnConsoleMessage(WebKitWebPage* page, WebKitConsoleMessage* message, void* unused);
  static void OnPageGone(void* self, GObject* page);
  static void OnFrameGone(void* self, GObject* frame);

  CefRefPtr<RenderBrowser> BrowserOf(WebKitWebPage* page);

  WebKitWebExtension* extension_;
  RenderProcess process_;
  std::map<WebKitWebPage*, CefRefPtr<RenderBrowser>> browsers_;
  std::map<WebKitFrame*, Frame> frames_;
};

}  // namespace engine
