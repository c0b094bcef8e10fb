// The render process's application object: its own work for each event (the
// message extension, the native object of trusted contexts, the clean-up of
// message callbacks), the hand-over of every event to the render delegates,
// and the message-callback map of the message API.
#include "shell/renderer/client_app_renderer.h"

#include "engine/common/browser.h"
#include "engine/common/process_message.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_value.h"
#include "services/native/brelt_handler.h"
#include "shell/renderer/brelt_render_delegate.h"
#include "shell/renderer/client_app_extension.h"
#include "shell/renderer/client_render_delegate.h"
#include "shell/renderer/list_conversions.h"
#include "shell/renderer/trusted_pages.h"

// The delegates are installed at construction, so they see every event from the first one on.
ClientAppRenderer::ClientAppRenderer() { InstallRenderDelegates(render_delegates_); }

void ClientAppRenderer::InstallRenderDelegates(RenderDelegateSet& render_delegates) {
  // A fresh client delegate is added for each application object, while the brelt delegate is the
  // process-wide instance, so every application object's set holds that same object.
  render_delegates.insert(client_renderer::CreateClientRenderDelegate());
  render_delegates.insert(brelt::RenderDelegate::GetInstance());
}

void ClientAppRenderer::SetMessageCallback(const std::string& message_name, int browser_id,
                                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function) {
  // The context is stored with the function so that a message can later run the callback inside
  // the page it came from.
  callback_map_.insert({{message_name, browser_id}, {context, function}});
}

bool ClientAppRenderer::RemoveMessageCallback(const std::string& message_name, int browser_id) {
  // This is true when at least one entry for this name and browser was removed, and false when
  // there was none.
  return callback_map_.erase({message_name, browser_id}) > 0;
}

// Each delegate gets the extra info that the browser process sent for the new render thread.
void ClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& delegate : render_delegates_) delegate->OnRenderThreadCreated(this, extra_info);
}

void ClientAppRenderer::OnWebKitInitialized() {
  // The extension is registered here, as WebKit starts and before any page context exists, so
  // every context gets the app functions. The delegates run after it.
  RegisterClientAppExtension(this);
  for (const auto& delegate : render_delegates_) delegate->OnWebKitInitialized(this);
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : render_delegates_) delegate->OnBrowserCreated(this, browser);
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : render_delegates_) delegate->OnBrowserDestroyed(this, browser);
}

// The first delegate that returns true cancels the navigation, and the remaining delegates are not
// asked. The result is false when none of them returns true.
bool ClientAppRenderer::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, NavigationType navigation_type, bool is_redirect) {
  for (const auto& delegate : render_delegates_) {
    if (delegate->OnBeforeNavigation(this, browser, frame, request, navigation_type, is_redirect)) return true;
  }
  return false;
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
  // Only a trusted context's global object gets the native object, and it is bound before the
  // delegates see the new context.
  if (IsTrustedContext(context)) BindNativeObject(context->GetGlobal());
  for (const auto& delegate : render_delegates_) delegate->OnContextCreated(this, browser, frame, context);
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
  // Delegates see the released context first. Its callbacks are dropped next, and its trust is
  // forgotten last, so IsTrustedContext still answers for it while the delegates run.
  for (const auto& delegate : render_delegates_) delegate->OnContextReleased(this, browser, frame, context);
  for (auto it = callback_map_.begin(); it != callback_map_.end();) {
    // erase returns the next iterator, so removing entries during the walk skips none; entries of
    // other contexts stay.
    it = it->second.first->IsSame(context) ? callback_map_.erase(it) : std::next(it);
  }
  ForgetTrustOf(context);
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                    CefRefPtr<CefV8StackTrace> stack_trace) {
  // An uncaught exception is only passed on to every delegate; nothing here handles it.
  for (const auto& delegate : render_delegates_) {
    delegate->OnUncaughtException(this, browser, frame, context, exception, stack_trace);
  }
}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefDOMNode> node) {
  for (const auto& delegate : render_delegates_) delegate->OnFocusedNodeChanged(this, browser, frame, node);
}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                         CefRefPtr<CefProcessMessage> message) {
  // Delegates are asked first, in the set's order, and the first one that returns true ends the
  // dispatch.
  for (const auto& delegate : render_delegates_) {
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  if (callback_map_.empty()) return false;
  // The lookup uses the message's name and the id of the browser the message arrived for.
  auto found = callback_map_.find({message->GetName().ToString(), browser->GetIdentifier()});
  if (found == callback_map_.end()) return false;
  // Own references: the callback may remove its own entry while it runs.
  CefRefPtr<CefV8Context> context = found->second.first;
  CefRefPtr<CefV8Value> function = found->second.second;
  // If the context cannot be entered, the message counts as unhandled.
  if (!context->Enter()) return false;
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  // The callback gets two arguments, the message name and an array converted from the message's
  // arguments. For example, a message "x" with arguments (1, "a") calls the callback with "x" and
  // [1, "a"].
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(arguments->GetSize()));
  V8ArrayFromList(arguments, array);
  CefRefPtr<CefV8Value> result =
      function->ExecuteFunction(nullptr, {CefV8Value::CreateString(message->GetName()), array});
  // Only a boolean true from the callback marks the message handled. A null result or any other
  // value gives false.
  const bool handled = result && result->IsBool() && result->GetBoolValue();
  // Exit pairs with the successful Enter above and runs only after the result has been read.
  context->Exit();
  return handled;
}
