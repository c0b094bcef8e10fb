// A render process for tests: the real ClientAppRenderer with its render delegates,
// the message API and the native object, driven on standalone contexts, with
// the switches and program folder that decide which pages are trusted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/renderer/render_process.h"
#include "shell/renderer/client_app_renderer.h"
#include "tests/support/renderer/standalone_page.h"

namespace brelt_test {

inline constexpr char kStartOrigin[] = "http://127.0.0.1:8123";
inline constexpr char kServerOrigin[] = "http://127.0.0.1:8124";
std::string ProgramPageUrl(const std::string& name = "page.html");

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A main-frame page at `url` (a trusted local page by default).
  std::unique_ptr<StandalonePage> OpenPage(const std::string& url = ProgramPageUrl());
  // The messages the page's browser has sent, by name.
  static std::vector<CefRefPtr<CefProcessMessage>> Sent(StandalonePage& page, const std::string& name);
  // Delivers a message from the browser process to the page's browser.
  void Deliver(StandalonePage& page, CefRefPtr<CefProcessMessage> message);

  CefRefPtr<ClientAppRenderer> app_;
  std::unique_ptr<engine::RenderProcess> process_;
};

}  // namespace brelt_test
