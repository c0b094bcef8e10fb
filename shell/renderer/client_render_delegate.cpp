// The delegate that tells the browser process whether the focused node is
// editable.
#include "shell/renderer/client_render_delegate.h"

#include "engine/common/browser.h"
#include "engine/common/process_message.h"
#include "engine/renderer/dom_node.h"

namespace client_renderer {

namespace {

constexpr char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

class ClientRenderDelegate : public ClientAppRenderer::RenderDelegate {
 public:
  // The last value is the process's, not a browser's or a frame's.
  void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) override {
    (void)app, (void)frame;
    const bool editable = node && node->IsEditable();
    if (editable == last_node_is_editable_) return;
    last_node_is_editable_ = editable;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
    message->GetArgumentList()->SetBool(0, editable);
    browser->SendProcessMessage(PID_BROWSER, message);
  }

 private:
  bool last_node_is_editable_ = false;
  IMPLEMENT_REFCOUNTING(ClientRenderDelegate);
};

}  // namespace

CefRefPtr<ClientAppRenderer::RenderDelegate> CreateClientRenderDelegate() { return new ClientRenderDelegate; }

}  // namespace client_renderer
