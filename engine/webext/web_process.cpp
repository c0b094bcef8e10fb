// WebKit's web-process signals turned into render-process events.
#include "engine/webext/web_process.h"

#include <webkit2/webkit-web-extension.h>

#include <iostream>
#include <memory>
#include <string>

#include "engine/ipc/user_message_codec.h"
#include "engine/webext/page_end.h"

namespace engine {

WebProcess::WebProcess(WebKitWebExtension* extension, CefRefPtr<CefApp> app)
    : extension_(extension), process_(std::move(app)) {}

void WebProcess::Start() {
  process_.Start();
  g_signal_connect(extension_, "page-created", G_CALLBACK(OnPageCreated), this);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   this);
}

WebKitWebPage* WebProcess::AnyPage() const { return browsers_.empty() ? nullptr : browsers_.begin()->first; }

CefRefPtr<RenderBrowser> WebProcess::BrowserOf(WebKitWebPage* page) {
  auto found = browsers_.find(page);
  return found == browsers_.end() ? nullptr : found->second;
}

void WebProcess::OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, void* data) {
  auto* self = static_cast<WebProcess*>(data);
  // The page's identifier is the browser's identifier in the browser process.
  CefRefPtr<RenderBrowser> browser =
      new RenderBrowser(static_cast<int>(webkit_web_page_get_id(page)), false, std::make_shared<PageEnd>(page));
  self->browsers_[page] = browser;
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), self);
  g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessage), nullptr);
  g_object_weak_ref(G_OBJECT(page), OnPageGone, self);
  self->process_.BrowserCreated(browser);
}

void WebProcess::OnPageGone(void* data, GObject* page) {
  auto* self = static_cast<WebProcess*>(data);
  auto found = self->browsers_.find(reinterpret_cast<WebKitWebPage*>(page));
  if (found == self->browsers_.end()) return;
  CefRefPtr<RenderBrowser> browser = found->second;
  self->browsers_.erase(found);
  for (auto it = self->frames_.begin(); it != self->frames_.end();) {
    if (it->second.frame->GetBrowser()->GetIdentifier() != browser->GetIdentifier()) {
      ++it;
      continue;
    }
    self->process_.ReleaseContext(it->second.context);
    g_object_weak_unref(G_OBJECT(it->first), OnFrameGone, self);
    it = self->frames_.erase(it);
  }
  self->process_.BrowserDestroyed(browser);
}

void WebProcess::OnFrameGone(void* data, GObject* gone) {
  auto* self = static_cast<WebProcess*>(data);
  auto found = self->frames_.find(reinterpret_cast<WebKitFrame*>(gone));
  if (found == self->frames_.end()) return;
  CefRefPtr<CefV8Context> context = found->second.context;
  self->frames_.erase(found);
  self->process_.ReleaseContext(context);
}

void WebProcess::OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                       void* data) {
  auto* self = static_cast<WebProcess*>(data);
  CefRefPtr<RenderBrowser> browser = self->BrowserOf(page);
  if (!browser) return;
  const char* uri = webkit_frame_get_uri(frame);
  const std::string url = uri ? uri : "";
  auto found = self->frames_.find(frame);
  if (found == self->frames_.end()) {
    Frame entry{new RenderFrame(browser, webkit_frame_is_main_frame(frame), url), nullptr};
    found = self->frames_.emplace(frame, entry).first;
    g_object_weak_ref(G_OBJECT(frame), OnFrameGone, self);
  }
  Frame& entry = found->second;
  // The frame's previous document has gone with this new one.
  if (entry.context) self->process_.ReleaseContext(entry.context);
  entry.frame->SetURL(url);
  // A new top document has no focused node. An old document reports its
  // focused field as it goes, but one whose web process ended could not: the
  // view would go on believing that the focus is in a field, and the space bar
  // would reach the page that comes back in its place.
  if (webkit_frame_is_main_frame(frame)) self->process_.FocusedNodeChanged(browser, entry.frame, false, false);
  JSCContext* jsc = webkit_frame_get_js_context_for_script_world(frame, world);
  entry.context = self->process_.CreateContext(browser, entry.frame, jsc);
  g_object_unref(jsc);
}

namespace {

// GVariant strings must be UTF-8; a page's text may hold anything.
std::string ValidUtf8(const char* text) {
  if (!text) return std::string();
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace

void WebProcess::OnConsoleMessage(WebKitWebPage* page, WebKitConsoleMessage* message, void*) {
  const std::string text = ValidUtf8(webkit_console_message_get_text(message));
  const std::string source = ValidUtf8(webkit_console_message_get_source_id(message));
  GVariant* parameters = g_variant_new("(ssi)", text.c_str(), source.c_str(),
                                       static_cast<gint32>(webkit_console_message_get_line(message)));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kConsoleUserMessage, parameters), nullptr,
                                       nullptr, nullptr);
}

int WebProcess::OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, void* data) {
  auto* self = static_cast<WebProcess*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), kHandledUpToHereUserMessage) == 0) {
    // Messages are handled in the order they came, each to its end (a
    // callback, its synchronous requests): so all before this one are done.
    webkit_user_message_send_reply(message, webkit_user_message_new(kHandledUpToHereUserMessage, nullptr));
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), kProcessMessageUserMessage) != 0) return FALSE;
  CefRefPtr<CefProcessMessage> decoded = ProcessMessageFromVariant(webkit_user_message_get_parameters(message));
  if (!decoded) std::cerr << "brelt: a message from the browser was refused: it is malformed" << std::endl;
  CefRefPtr<RenderBrowser> browser = self->BrowserOf(page);
  if (decoded && browser) self->process_.DeliverMessage(browser, decoded);
  return TRUE;
}

}  // namespace engine
