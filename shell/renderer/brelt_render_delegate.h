// The renderer's end of the requests that the page's native functions make to
// the browser process ("choosefile", "updateRt"): each request carries a fresh
// callback id, the page's callback waits under that id, and the browser's
// reply calls it (a cancelled file dialog's reply only ends the wait). It also
// takes the cookies that the browser sends.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "services/native/browser_requests.h"
#include "shell/renderer/client_app_renderer.h"

namespace brelt {

class RenderDelegate : public ClientAppRenderer::RenderDelegate, public BrowserRequestSender {
 public:
  // The process's one instance (no new reference).
  static RenderDelegate* GetInstance();

  // Sends the request `name` to the browser of `context` and keeps `callback`
  // until the reply comes. Nothing is sent from an untrusted page. The
  // instance is the process's BrowserRequestSender.
  void SendRequest(const CefString& name, CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback) override;

  // Takes every message from the browser (true for all of them).
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;
  // Drops the requests of a context that has gone; their replies find nothing.
  void OnContextReleased(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;

  // The number of requests waiting for their reply.
  size_t PendingCount() const { return pending_.size(); }

 private:
  RenderDelegate() = default;

  struct PendingRequest {
    std::string name;  // the request's name; a reply of another name does not match
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> callback;
  };

  // The pending entry of (name, id), removed from the map; empty when none.
  std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>> TakePending(const std::string& name,
                                                                       const std::string& id);

  // Keyed by the callback id alone, which is unique: a lookup then builds no
  // key of two texts on every request and reply.
  std::map<std::string, PendingRequest> pending_;
  IMPLEMENT_REFCOUNTING(RenderDelegate);
};

}  // namespace brelt
