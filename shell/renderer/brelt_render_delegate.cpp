// Requests to the browser process and their replies, and the cookies the
// browser sends.
#include "shell/renderer/brelt_render_delegate.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "engine/common/browser.h"
#include "engine/common/process_message.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_value.h"
#include "services/cookie_string.h"
#include "services/native/result_object.h"
#include "shell/renderer/trusted_pages.h"

namespace brelt {

namespace {

// One generator for the process, seeded once: seeding one for every request
// costs more than the request. Ids are made on the renderer thread only.
std::string NewCallbackId() {
  static boost::uuids::random_generator_mt19937 generator;
  return boost::uuids::to_string(generator());
}

// Calls the request's callback inside its context with one argument made
// there; the callback's result and exception are not looked at.
template <class MakeArgument>
void Answer(std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>> request, MakeArgument make_argument) {
  auto& [context, callback] = request;
  if (!context || !context->Enter()) return;
  callback->ExecuteFunction(nullptr, {make_argument()});
  context->Exit();
}

}  // namespace

RenderDelegate* RenderDelegate::GetInstance() {
  // Made on first use and kept for the life of the process on purpose: the
  // application object's delegate set holds it too, and a later application
  // object (tests make several) must find the same one.
  static RenderDelegate* instance = [] {
    auto* created = new RenderDelegate();
    created->AddRef();
    SetBrowserRequestSender(created);
    return created;
  }();
  return instance;
}

void RenderDelegate::SendRequest(const CefString& name, CefRefPtr<CefV8Context> context,
                                 CefRefPtr<CefV8Value> callback) {
  if (!IsTrustedContext(context)) return;
  CefRefPtr<CefBrowser> browser = context->GetBrowser();
  const std::string id = NewCallbackId();
  pending_.emplace(id, PendingRequest{name.ToString(), context, callback});
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetString(0, id);
  browser->SendProcessMessage(PID_BROWSER, message);
}

std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>> RenderDelegate::TakePending(const std::string& name,
                                                                                    const std::string& id) {
  auto found = pending_.find(id);
  if (found == pending_.end() || found->second.name != name) return {};
  std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>> request{std::move(found->second.context),
                                                                    std::move(found->second.callback)};
  pending_.erase(found);
  return request;
}

bool RenderDelegate::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                              CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
  (void)app, (void)browser, (void)source_process;
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  if (name == "cookieInfo") {
    for (size_t i = 0; i < arguments->GetSize(); ++i) MergeCookieItem(arguments->GetString(i).ToString());
  } else if (name == "updateRt") {
    if (arguments->GetSize() >= 3) {
      Answer(TakePending(name, arguments->GetString(0).ToString()),
             [&] { return MakeResult(arguments->GetBool(1), arguments->GetString(2).ToString()); });
    }
  } else if (name == "choosefile") {
    if (arguments->GetSize() >= 2) {
      auto request = TakePending(name, arguments->GetString(0).ToString());
      // A null path: the dialog was cancelled; the request is done, unanswered.
      if (arguments->GetType(1) == VTYPE_NULL) return true;
      Answer(std::move(request), [&] { return CefV8Value::CreateString(arguments->GetString(1)); });
    }
  }
  return true;
}

void RenderDelegate::OnContextReleased(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  (void)app, (void)browser, (void)frame;
  for (auto it = pending_.begin(); it != pending_.end();) {
    it = it->second.context->IsSame(context) ? pending_.erase(it) : std::next(it);
  }
}

}  // namespace brelt
