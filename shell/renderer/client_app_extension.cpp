// The message API extension and its native functions.
#include "shell/renderer/client_app_extension.h"

#include <string>

#include "engine/common/browser.h"
#include "engine/common/process_message.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_extension.h"
#include "engine/renderer/v8_value.h"
#include "shell/renderer/client_app_renderer.h"
#include "shell/renderer/list_conversions.h"
#include "shell/renderer/trusted_pages.h"

namespace {

// This is the exception text for any call the handler does not accept. Execute sets it whenever a
// function returns false without giving its own text.
constexpr char kInvalidArguments[] = "Invalid method arguments";

// The engine's two limits are turned into decimal text at each call, so the message always shows
// their current values.
std::string TooLargeText() {
  return std::string(kInvalidArguments) + ": the array nests deeper than " +
         std::to_string(engine::kMaxMessageListDepth) + " levels (or holds itself) or has more than " +
         std::to_string(engine::kMaxMessageEntries) + " entries";
}

// An `app` that already holds something true is extended, not replaced.
constexpr char kExtensionScript[] = R"JS(var app;
if (!app)
  app = {};
(function () {
  app.sendMessage = function (name, arguments) {
    native function sendMessage();
    return sendMessage(name, arguments);
  };
  app.setMessageCallback = function (name, callback) {
    native function setMessageCallback();
    return setMessageCallback(name, callback);
  };
  app.removeMessageCallback = function (name) {
    native function removeMessageCallback();
    return removeMessageCallback(name);
  };
})();
)JS";

// One handler serves the three native functions that the extension script declares. It keeps the
// application object, whose callback map the two callback functions change.
class ClientAppExtensionHandler : public CefV8Handler {
 public:
  explicit ClientAppExtensionHandler(CefRefPtr<ClientAppRenderer> client_app)
      : client_app_(std::move(client_app)) {}

  // The handler always returns true. A failed call reaches the page only through the exception
  // text.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    (void)object;
    bool handled = false;
    // An unknown name falls through with handled still false, so it gets the invalid-arguments
    // exception.
    if (name == "sendMessage") {
      handled = SendMessage(arguments, exception);
    } else if (name == "setMessageCallback") {
      handled = SetMessageCallback(arguments);
    } else if (name == "removeMessageCallback") {
      handled = RemoveMessageCallback(arguments, retval);
    }
    if (!handled && exception.empty()) exception = kInvalidArguments;
    return true;
  }

 private:
  // `exception` says why an array could not be sent.
  static bool SendMessage(const CefV8ValueList& arguments, CefString& exception) {
    // A name alone, or a name with a second argument, is accepted. The second argument fills the
    // message only when it is an array; any other value is sent as a message with no arguments.
    if ((arguments.size() != 1 && arguments.size() != 2) || !arguments[0]->IsString()) return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context->GetBrowser();
    const CefString message_name = arguments[0]->GetStringValue();
    // An empty name is rejected with an exception, and this check comes before the trust check.
    if (message_name.empty()) return false;
    // Only trusted pages have this API; a call that reaches here from
    // anywhere else sends nothing.
    if (!IsTrustedContext(context)) return true;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(message_name);
    // ListFromV8Array fills the message's argument list in place. When it fails, nothing is sent
    // and the page gets the size text.
    if (arguments.size() == 2 && arguments[1]->IsArray() &&
        !ListFromV8Array(arguments[1], message->GetArgumentList())) {
      exception = TooLargeText();
      return false;
    }
    // The message goes to the browser process on behalf of the calling page's browser.
    browser->SendProcessMessage(PID_BROWSER, message);
    return true;
  }

  bool SetMessageCallback(const CefV8ValueList& arguments) {
    // The key is the message name plus the calling page's browser id, so the same name can have a
    // callback in each browser. The context is kept so the callback can later run inside it.
    if (arguments.size() != 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    client_app_->SetMessageCallback(arguments[0]->GetStringValue().ToString(),
                                    context->GetBrowser()->GetIdentifier(), context, arguments[1]);
    return true;
  }

  // retval tells the page whether an entry existed for this name in the calling page's browser.
  bool RemoveMessageCallback(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval) {
    if (arguments.size() != 1 || !arguments[0]->IsString()) return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const bool removed = client_app_->RemoveMessageCallback(arguments[0]->GetStringValue().ToString(),
                                                            context->GetBrowser()->GetIdentifier());
    retval = CefV8Value::CreateBool(removed);
    return true;
  }

  CefRefPtr<ClientAppRenderer> client_app_;
  IMPLEMENT_REFCOUNTING(ClientAppExtensionHandler);
};

}  // namespace

void RegisterClientAppExtension(CefRefPtr<ClientAppRenderer> app) {
  const CefString script(kExtensionScript);
  // The extension is registered under "v8/app" with the script above. The script's native function
  // declarations reach this handler by their names.
  CefRegisterExtension("v8/app", script, new ClientAppExtensionHandler(app));
}
