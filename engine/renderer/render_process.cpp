// The engine's side of the render-process events.
#include "engine/renderer/render_process.h"

#include <iostream>

#include "engine/common/values.h"
#include "engine/renderer/dom_node.h"
#include "engine/renderer/v8_extension.h"

namespace engine {

namespace {

// Reports focus changes of the page to native code. The listeners capture on
// the window and are added before the page's scripts run. Moving from one
// element to another reports only the element that gains the focus. A
// document that goes (a frame removed or led elsewhere) while its field has
// the focus says so as it goes: it sends no focus change of its own then.
constexpr char kFocusTrackingScript[] = R"JS((function (report) {
  if (typeof addEventListener !== 'function') return;
  function editable(node) {
    if (!node || node.nodeType !== 1) return false;
    if (node.isContentEditable) return true;
    var tag = node.localName;
    if (tag === 'textarea') return !node.readOnly && !node.disabled;
    if (tag !== 'input') return false;
    var textual = ['text', 'search', 'url', 'tel', 'email', 'password', 'number',
                   'date', 'datetime-local', 'month', 'time', 'week'];
    return textual.indexOf(node.type) >= 0 && !node.readOnly && !node.disabled;
  }
  var holdsEditableFocus = false;
  addEventListener('focusin', function (event) {
    holdsEditableFocus = editable(event.target);
    report(true, holdsEditableFocus);
  }, true);
  addEventListener('focusout', function (event) {
    if (event.relatedTarget) return;
    holdsEditableFocus = false;
    report(false, false);
  }, true);
  addEventListener('pagehide', function () {
    if (holdsEditableFocus) report(false, false);
  }, true);
}))JS";

// The native side of the script's report function: it holds the browser and frame of the context
// it was made for, so every report is attributed to that frame.
class FocusReporter : public CefV8Handler {
 public:
  FocusReporter(RenderProcess* process, CefRefPtr<CefV8Context> context)
      : process_(process), browser_(context->GetBrowser()), frame_(context->GetFrame()) {}

  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    // Fewer than two arguments returns false and reports nothing; the two arguments are read as
    // booleans, has_node then editable.
    if (arguments.size() < 2) return false;
    process_->FocusedNodeChanged(browser_, frame_, arguments[0]->GetBoolValue(), arguments[1]->GetBoolValue());
    return true;
  }

 private:
  // Not owned: the RenderProcess must still exist whenever the page reports a focus change.
  RenderProcess* process_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  IMPLEMENT_REFCOUNTING(FocusReporter);
};

}  // namespace

// The handler is taken once. With a null app or no handler, the events reach no handler, though
// focus changes still go to the browser end.
RenderProcess::RenderProcess(CefRefPtr<CefApp> app)
    : app_(std::move(app)), handler_(app_ ? app_->GetRenderProcessHandler() : nullptr) {}

RenderProcess::~RenderProcess() { UnregisterExtensions(); }

void RenderProcess::Start() {
  if (!handler_) return;
  handler_->OnRenderThreadCreated(CefListValue::Create());
  handler_->OnWebKitInitialized();
}

void RenderProcess::BrowserCreated(CefRefPtr<RenderBrowser> browser) {
  if (handler_) handler_->OnBrowserCreated(browser.get());
}

void RenderProcess::BrowserDestroyed(CefRefPtr<RenderBrowser> browser) {
  if (handler_) handler_->OnBrowserDestroyed(browser.get());
}

CefRefPtr<CefV8Context> RenderProcess::CreateContext(CefRefPtr<RenderBrowser> browser, CefRefPtr<RenderFrame> frame,
                                                     _JSCContext* jsc) {
  CefRefPtr<CefV8Context> context = CefV8Context::Create(jsc, browser.get(), frame.get());
  // With no filter every new context gets the extensions; focus tracking is installed either way,
  // before the handler hears of the context.
  if (!extension_filter_ || extension_filter_(context)) InstallExtensions(context);
  TrackFocus(context);
  // The handler runs inside the new context, so it can make values there.
  context->Enter();
  if (handler_) handler_->OnContextCreated(browser.get(), frame.get(), context);
  context->Exit();
  return context;
}

void RenderProcess::ReleaseContext(CefRefPtr<CefV8Context> context) {
  // A null context or one no longer valid is skipped. The handler is told inside the context, and
  // only afterwards is the context marked released, so the handler can still enter it.
  if (!context || !context->IsValid()) return;
  context->Enter();
  if (handler_) handler_->OnContextReleased(context->GetBrowser(), context->GetFrame(), context);
  context->Exit();
  context->MarkReleased();
}

bool RenderProcess::DeliverMessage(CefRefPtr<RenderBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  // False when there is no handler or the message is null; the source handed to the handler is
  // always the browser process.
  return handler_ && message && handler_->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
}

void RenderProcess::FocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool has_node,
                                       bool editable) {
  // Only a RenderBrowser has a browser end to tell, and this runs with or without a handler. For
  // example, a focusout with no related target gives (false, false): the end hears false and the
  // handler gets a null node.
  if (auto* render_browser = dynamic_cast<RenderBrowser*>(browser.get()))
    render_browser->ReportEditableFocus(has_node && editable);
  if (!handler_) return;
  CefRefPtr<CefDOMNode> node = has_node ? new CefDOMNode(editable) : nullptr;
  handler_->OnFocusedNodeChanged(browser, frame, node);
}

void RenderProcess::TrackFocus(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> install;
  CefRefPtr<CefV8Exception> exception;
  // Evaluating the script yields the install function; a failed evaluation is logged and leaves
  // the context without focus tracking.
  if (!context->Eval(kFocusTrackingScript, install, exception)) {
    std::cerr << "focus tracking not installed: " << exception->GetMessage().ToString() << std::endl;
    return;
  }
  // Entered so the report function is made in this context; install is called with no receiver and
  // the report function as its one argument.
  context->Enter();
  CefRefPtr<CefV8Value> report = CefV8Value::CreateFunction("reportFocus", new FocusReporter(this, context));
  install->ExecuteFunction(nullptr, {report});
  context->Exit();
}

}  // namespace engine
