// The render process of the renderer tests.
#include "tests/support/renderer/renderer_fixture.h"

#include "engine/common/command_line.h"
#include "engine/renderer/renderer_thread.h"
#include "engine/renderer/v8_extension.h"
#include "services/app_paths.h"
#include "shell/renderer/trusted_pages.h"

namespace brelt_test {

std::string ProgramPageUrl(const std::string& name) {
  return std::string("file://") + BRELT_PROGRAM_DIR + "/" + name;
}

void RendererTest::SetUp() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  // The argv is that of the program: its path, the start page under kStartOrigin and the server
  // origin, so code that reads the global switches sees these.
  command_line->InitFromArgv(std::vector<std::string>{
      std::string(BRELT_PROGRAM_DIR) + "/brelt", std::string("--url=") + kStartOrigin + "/start/index.html",
      std::string("--tarvserver=") + kServerOrigin});
  engine::SetGlobalCommandLine(command_line);
  // The path root is the same program path as argv[0] above.
  AppPaths::SetRoot(std::string(BRELT_PROGRAM_DIR) + "/brelt");
  engine::RegisterRendererThread();
  // Extensions are cleared before the render process is made and started, so its extension filter
  // sees only those registered from here on.
  engine::UnregisterExtensions();
  app_ = new ClientAppRenderer;
  process_ = std::make_unique<engine::RenderProcess>(app_.get());
  process_->SetExtensionFilter(IsTrustedContext);
  process_->Start();
}

void RendererTest::TearDown() {
  // Pending work runs first, while the process and app still exist; the process goes before app_,
  // whose pointer it was given, and the thread is unregistered last.
  PumpPending();
  process_.reset();
  app_ = nullptr;
  engine::UnregisterRendererThread();
}

std::unique_ptr<StandalonePage> RendererTest::OpenPage(const std::string& url) {
  return std::make_unique<StandalonePage>(process_.get(), url);
}

std::vector<CefRefPtr<CefProcessMessage>> RendererTest::Sent(StandalonePage& page, const std::string& name) {
  std::vector<CefRefPtr<CefProcessMessage>> found;
  // Exact name matches, in the order they were sent.
  for (const auto& message : page.end().sent) {
    if (message->GetName().ToString() == name) found.push_back(message);
  }
  return found;
}

void RendererTest::Deliver(StandalonePage& page, CefRefPtr<CefProcessMessage> message) {
  process_->DeliverMessage(page.browser(), message);
}

}  // namespace brelt_test
