// The client handler's bookkeeping of browsers: which one is the main browser,
// the popups, the count of open browsers, and the close order that ends the
// message loop exactly when the last browser has gone.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/browser/app_lifecycle.h"
#include "engine/browser/browser_host.h"
#include "engine/browser/ui_thread.h"
#include "engine/common/command_line.h"
#include "engine/common/frame.h"
#include "engine/common/task.h"
#include "platform/gtk_main_context.h"
#include "shell/browser/client_handler.h"

namespace {

class TestFrame : public CefFrame {
 public:
  explicit TestFrame(CefBrowser* browser) : browser_(browser) {}
  bool IsMain() override { return true; }
  CefString GetURL() override { return "http://127.0.0.1:9/page"; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void LoadURL(const CefString&) override {}
  void LoadString(const CefString&, const CefString&) override {}

 private:
  CefBrowser* browser_;
  IMPLEMENT_REFCOUNTING(TestFrame);
};

// A browser of the test: it records what the handler asks of its host.
class TestBrowser : public CefBrowser, public CefBrowserHost {
 public:
  TestBrowser(int id, bool popup, std::vector<std::string>* log) : id_(id), popup_(popup), log_(log) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == static_cast<CefBrowser*>(this); }
  bool IsPopup() override { return popup_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void ParentWindowWillClose() override { log_->push_back("ParentWindowWillClose " + std::to_string(id_)); }
  void CloseBrowser(bool) override {}
  CefWindowHandle GetWindowHandle() override { return nullptr; }
  bool IsWindowRenderingDisabled() override { return false; }
  void SetMouseCursorChangeDisabled(bool disabled) override {
    log_->push_back("SetMouseCursorChangeDisabled " + std::to_string(id_) + " " + (disabled ? "true" : "false"));
  }

 private:
  int id_;
  bool popup_;
  std::vector<std::string>* log_;
  CefRefPtr<CefFrame> frame_ = new TestFrame(this);
  IMPLEMENT_REFCOUNTING(TestBrowser);
};

class ClientHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(argv_);
    engine::SetGlobalCommandLine(command_line);
  }
  void TearDown() override { engine::SetGlobalCommandLine(nullptr); }

  // Runs `steps` as tasks of a running message loop, each posted by the one
  // before; returns how many ran before the loop ended (a step that ends the
  // loop counts). After the last step the test ends the loop itself.
  size_t RunInMessageLoop(std::vector<std::function<void()>> steps) {
    EXPECT_TRUE(platform::EnsureGtkDisplay());
    engine::RegisterTaskRunner(TID_UI, std::make_shared<engine::UiThread>());
    struct Run {
      std::vector<std::function<void()>> steps;
      size_t ran = 0;
      bool loop_returned = false;
      bool ended_by_test = false;
    };
    auto run = std::make_shared<Run>();
    run->steps = std::move(steps);
    // A task still queued when the loop has returned finds the run over.
    std::function<void(std::shared_ptr<Run>)> next = [&next](std::shared_ptr<Run> state) {
      if (state->loop_returned) return;
      if (state->ran == state->steps.size()) {
        state->ended_by_test = true;
        CefQuitMessageLoop();
        return;
      }
      state->steps[state->ran++]();
      CefPostTask(TID_UI, engine::MakeTask([state, &next] { next(state); }));
    };
    CefPostTask(TID_UI, engine::MakeTask([run, &next] { next(run); }));
    CefRunMessageLoop();
    run->loop_returned = true;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    engine::RegisterTaskRunner(TID_UI, nullptr);
    ended_by_handler_ = !run->ended_by_test;
    return run->ran;
  }

  std::vector<std::string> argv_{"brelt"};
  std::vector<std::string> log_;
  bool ended_by_handler_ = false;
};

TEST_F(ClientHandlerTest, FirstBrowserIsTheMainOneAndPopupsAreListed) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<TestBrowser> main_browser = new TestBrowser(7, false, &log_);
  CefRefPtr<TestBrowser> popup = new TestBrowser(8, true, &log_);
  EXPECT_FALSE(handler->GetBrowser());
  const int before = ClientHandler::BrowserCount();

  handler->OnAfterCreated(main_browser.get());
  handler->OnAfterCreated(popup.get());
  EXPECT_EQ(handler->GetBrowser().get(), static_cast<CefBrowser*>(main_browser.get()));
  EXPECT_EQ(ClientHandler::BrowserCount(), before + 2);

  // A popup that closes leaves the main browser alone.
  EXPECT_FALSE(handler->DoClose(popup.get()));
  EXPECT_FALSE(handler->IsClosing());
  handler->OnBeforeClose(popup.get());
  EXPECT_EQ(handler->GetBrowser().get(), static_cast<CefBrowser*>(main_browser.get()));
  EXPECT_EQ(ClientHandler::BrowserCount(), before + 1);
  EXPECT_TRUE(log_.empty());

  // Popups are always allowed for browsers that have windows.
  CefWindowInfo window_info;
  CefRefPtr<CefClient> client = handler.get();
  CefBrowserSettings settings;
  EXPECT_FALSE(handler->OnBeforePopup(main_browser.get(), nullptr, "http://127.0.0.1:9/p", "", CefPopupFeatures(),
                                      window_info, client, settings, nullptr));
  handler->OnBeforeClose(main_browser.get());
}

TEST_F(ClientHandlerTest, LoopEndsOnlyWhenTheLastBrowserHasClosed) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<TestBrowser> main_browser = new TestBrowser(1, false, &log_);
  CefRefPtr<TestBrowser> popup = new TestBrowser(2, true, &log_);
  ASSERT_EQ(ClientHandler::BrowserCount(), 0);

  const size_t ran = RunInMessageLoop({
      [&] { handler->OnAfterCreated(main_browser.get()); },
      [&] { handler->OnAfterCreated(popup.get()); },
      // The user closes the main window: the main browser agrees to close.
      [&] { EXPECT_FALSE(handler->DoClose(main_browser.get())); },
      [&] {
        EXPECT_TRUE(handler->IsClosing());
        handler->OnBeforeClose(main_browser.get());
      },
      [&] {
        // The main browser is gone, its id stays; the popup keeps the loop running.
        EXPECT_FALSE(handler->GetBrowser());
        EXPECT_EQ(ClientHandler::BrowserCount(), 1);
        handler->OnBeforeClose(popup.get());
      },
      [&] { ADD_FAILURE() << "the loop ran on after the last browser had closed"; },
  });
  EXPECT_EQ(ran, 5u);
  EXPECT_TRUE(ended_by_handler_);
  EXPECT_EQ(ClientHandler::BrowserCount(), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"ParentWindowWillClose 1"}));
}

TEST_F(ClientHandlerTest, CursorChangeDisabledForEveryBrowser) {
  argv_ = {"brelt", "--mouse-cursor-change-disabled", "--url="};
  SetUp();
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<TestBrowser> main_browser = new TestBrowser(3, false, &log_);
  CefRefPtr<TestBrowser> popup = new TestBrowser(4, true, &log_);
  handler->OnAfterCreated(main_browser.get());
  handler->OnAfterCreated(popup.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"SetMouseCursorChangeDisabled 3 true",
                                            "SetMouseCursorChangeDisabled 4 true"}));
  // An empty "url" gives the built-in start address.
  EXPECT_EQ(handler->StartupUrl(), "http://www.kovra.com/");
  handler->OnBeforeClose(popup.get());
  handler->OnBeforeClose(main_browser.get());
}

TEST_F(ClientHandlerTest, StartupUrlFromTheCommandLine) {
  argv_ = {"brelt", "--url=http://127.0.0.1:8/start"};
  SetUp();
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  EXPECT_EQ(handler->StartupUrl(), "http://127.0.0.1:8/start");
}

}  // namespace
