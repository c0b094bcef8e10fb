// A page for renderer tests without WebKit: a standalone JavaScriptCore
// context made into a context of a render browser whose messages to the
// browser process are recorded, and the renderer thread on the test's thread.
#pragma once

#include <jsc/jsc.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/process_message.h"
#include "engine/renderer/render_browser.h"
#include "engine/renderer/render_process.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_value.h"

namespace brelt_test {

// Keeps what the renderer sent to the browser process.
class RecordingEnd : public engine::BrowserEnd {
 public:
  bool SendToBrowser(CefRefPtr<CefProcessMessage> message) override {
    sent.push_back(message);
    return true;
  }
  std::vector<CefRefPtr<CefProcessMessage>> sent;
};

class StandalonePage {
 public:
  // Without a process, the context is made and entered directly; with one,
  // through it (extensions, handler events).
  explicit StandalonePage(engine::RenderProcess* process = nullptr, const std::string& url = "file:///page.html");
  ~StandalonePage();

  CefRefPtr<CefV8Context> context() const { return context_; }
  CefRefPtr<engine::RenderBrowser> browser() const { return browser_; }
  CefRefPtr<engine::RenderFrame> frame() const { return frame_; }
  RecordingEnd& end() { return *end_; }

  // Runs a script in the page; a thrown exception fails the test.
  CefRefPtr<CefV8Value> Run(const std::string& script);
  // Runs a script that must throw; answers the exception's message.
  std::string Throws(const std::string& script);
  // The value of an expression as JSON text.
  std::string Json(const std::string& expression);

  // A second context of the same browser, as an iframe has.
  std::unique_ptr<StandalonePage> Sibling(const std::string& url = "file:///frame.html");

  // Releases the context, as a navigation does.
  void Release();

 private:
  StandalonePage(engine::RenderProcess* process, CefRefPtr<engine::RenderBrowser> browser,
                 std::shared_ptr<RecordingEnd> end, bool is_main, const std::string& url);

  engine::RenderProcess* process_;
  std::shared_ptr<RecordingEnd> end_;
  CefRefPtr<engine::RenderBrowser> browser_;
  CefRefPtr<engine::RenderFrame> frame_;
  JSCContext* jsc_;
  CefRefPtr<CefV8Context> context_;
};

// Enters a context for the life of the scope, so that values can be made.
class Entered {
 public:
  explicit Entered(CefRefPtr<CefV8Context> context) : context_(context) { context_->Enter(); }
  ~Entered() { context_->Exit(); }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;

 private:
  CefRefPtr<CefV8Context> context_;
};

// Iterates the default GLib main context until `done` holds or the time is up
// (by default a limit that only keeps a broken test from hanging: a loaded
// machine may need seconds for work of a few milliseconds).
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
// Iterates until nothing is pending.
void PumpPending();

}  // namespace brelt_test
