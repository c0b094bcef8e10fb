// The browser client: the object that supplies a browser's handlers and
// receives the process messages that its renderer sends.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_types.h"
#include "engine/common/ref_counted.h"

class CefContextMenuHandler;
class CefDisplayHandler;
class CefDownloadHandler;
class CefDragHandler;
class CefGeolocationHandler;
class CefJSDialogHandler;
class CefKeyboardHandler;
class CefLifeSpanHandler;
class CefLoadHandler;
class CefProcessMessage;
class CefRequestHandler;

class CefClient : public virtual CefBaseRefCounted {
 public:
  // A handler left empty keeps the engine's own behaviour.
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // A message from the renderer of `browser`; true when it was handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)source_process, (void)message;
    return false;
  }
};
