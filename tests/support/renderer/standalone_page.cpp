// Standalone pages for renderer tests.
#include "tests/support/renderer/standalone_page.h"

#include <gtest/gtest.h>

namespace brelt_test {

// A new browser, a fresh recording end and a main frame.
StandalonePage::StandalonePage(engine::RenderProcess* process, const std::string& url)
    : StandalonePage(process, nullptr, std::make_shared<RecordingEnd>(), true, url) {}

StandalonePage::StandalonePage(engine::RenderProcess* process, CefRefPtr<engine::RenderBrowser> browser,
                               std::shared_ptr<RecordingEnd> end, bool is_main, const std::string& url)
    : process_(process), end_(std::move(end)), jsc_(jsc_context_new()) {
  // Only the first page makes a browser, with id 1 and its messages going to end_; Sibling passes
  // its own, so both pages share one browser and one record.
  browser_ = browser ? browser : CefRefPtr<engine::RenderBrowser>(new engine::RenderBrowser(1, false, end_));
  frame_ = new engine::RenderFrame(browser_, is_main, url);
  if (process_) {
    // Through the process the context gets its extensions and handler events; without one it is
    // only made.
    context_ = process_->CreateContext(browser_, frame_, jsc_);
  } else {
    context_ = CefV8Context::Create(jsc_, browser_.get(), frame_.get());
  }
}

// The context is released and dropped before jsc_, which it was made from, is unreferenced.
StandalonePage::~StandalonePage() {
  Release();
  context_ = nullptr;
  g_object_unref(jsc_);
}

void StandalonePage::Release() {
  // An invalid context means it was already released, so calling Release again, or the destructor
  // after it, does nothing more.
  if (!context_->IsValid()) return;
  if (process_) {
    process_->ReleaseContext(context_);
  } else {
    context_->MarkReleased();
  }
}

CefRefPtr<CefV8Value> StandalonePage::Run(const std::string& script) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  // A failed script adds a non-fatal failure and returns an empty result, so the test goes on.
  if (!context_->Eval(script, result, exception)) {
    ADD_FAILURE() << "script threw: " << (exception ? exception->GetMessage().ToString() : "?") << "\n" << script;
  }
  return result;
}

std::string StandalonePage::Throws(const std::string& script) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  if (context_->Eval(script, result, exception)) {
    ADD_FAILURE() << "script did not throw: " << script;
    return "";
  }
  return exception->GetMessage().ToString();
}

std::string StandalonePage::Json(const std::string& expression) {
  // An empty string when the script threw, since Run then gives no value.
  CefRefPtr<CefV8Value> text = Run("JSON.stringify(" + expression + ")");
  return text ? text->GetStringValue().ToString() : "";
}

std::unique_ptr<StandalonePage> StandalonePage::Sibling(const std::string& url) {
  // The sibling shares process, browser and recording end, but is not a main frame.
  return std::unique_ptr<StandalonePage>(new StandalonePage(process_, browser_, end_, false, url));
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The deadline is checked only after `done`, so a condition that holds when time is up still
    // counts; each round runs at most one iteration without blocking, then sleeps 1 ms.
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Work that keeps scheduling more keeps this loop running.
void PumpPending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace brelt_test
