// The client handler's bookkeeping of browsers: which one is the main browser,
// the popups, the count of open browsers, and the close order that ends the
// message loop exactly when the last browser has gone.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/browser/app_lifecycle.h"
#include "engine/browser/browser_host.h"
#include "engine/browser/ui_thread.h"
#include "engine/common/command_line.h"
#include "engine/common/cookie_manager.h"
#include "engine/common/frame.h"
#include "engine/common/process_message.h"
#include "engine/common/task.h"
#include "platform/gtk_main_context.h"
#include "shell/browser/client_handler.h"

namespace {

// Stands in for a browser's main frame. LoadURL and ExecuteJavaScript append to the test's shared
// log, so a test can see what the handler asked the page to do, and GetURL reports whatever a test
// last put in the url field.
class TestFrame : public CefFrame {
 public:
  TestFrame(CefBrowser* browser, std::vector<std::string>* log) : browser_(browser), log_(log) {}
  bool IsMain() override { return true; }
  CefString GetURL() override { return url; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void LoadURL(const CefString& address) override { log_->push_back("LoadURL " + address.ToString()); }
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override {
    log_->push_back("ExecuteJavaScript " + code.ToString());
  }

  // Tests overwrite this before a handler call to set the address the frame appears to show.
  std::string url = "http://127.0.0.1:9/page";

 private:
  CefBrowser* browser_;
  std::vector<std::string>* log_;
  IMPLEMENT_REFCOUNTING(TestFrame);
};

// A browser of the test: it records what the handler asks of its host.
class TestBrowser : public CefBrowser, public CefBrowserHost {
 public:
  TestBrowser(int id, bool popup, std::vector<std::string>* log) : id_(id), popup_(popup), log_(log) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return id_; }
  // The object is both a browser and a host, so the pointer is compared through its CefBrowser
  // base; a browser passed in as a CefBrowser pointer then matches itself.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == static_cast<CefBrowser*>(this); }
  bool IsPopup() override { return popup_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  // Logs the message name and its first string argument, so a cookie message shows up as, for
  // example, "cookieInfo session=a1".
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) override {
    log_->push_back(message->GetName().ToString() + " " + message->GetArgumentList()->GetString(0).ToString());
    return true;
  }

  // As a host it hands back itself, so the handler reaches the same object whether it starts from
  // the browser or from its host.
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void ParentWindowWillClose() override { log_->push_back("ParentWindowWillClose " + std::to_string(id_)); }
  // Logs nothing, so in the close tests ParentWindowWillClose is the only close call that shows up
  // in the log.
  void CloseBrowser(bool) override {}
  CefWindowHandle GetWindowHandle() override { return nullptr; }
  bool IsWindowRenderingDisabled() override { return false; }
  void SetMouseCursorChangeDisabled(bool disabled) override {
    log_->push_back("SetMouseCursorChangeDisabled " + std::to_string(id_) + " " + (disabled ? "true" : "false"));
  }
  // An empty dev_tools_url makes this return an empty address; the menu test uses that to get the
  // disabled DevTools item.
  CefString GetDevToolsURL(bool) override { return dev_tools_url; }

  std::string dev_tools_url;
  // The downcast holds because frame_ is only ever the TestFrame created in this class.
  TestFrame* frame() { return static_cast<TestFrame*>(frame_.get()); }

 private:
  int id_;
  bool popup_;
  std::vector<std::string>* log_;
  // This initializer uses log_, which is declared above it, so log_ is already set when the frame
  // is built; moving frame_ above log_ would hand the frame an unset pointer.
  CefRefPtr<CefFrame> frame_ = new TestFrame(this, log_);
  IMPLEMENT_REFCOUNTING(TestBrowser);
};

// SetUp installs argv_ as the global command line. A test that changes argv_ calls SetUp again to
// replace it, and TearDown clears it.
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
    // Registers a UI task runner so that the CefPostTask(TID_UI) calls below have a queue to land
    // on; it is unregistered again before returning.
    engine::RegisterTaskRunner(TID_UI, std::make_shared<engine::UiThread>());
    struct Run {
      std::vector<std::function<void()>> steps;
      size_t ran = 0;
      bool loop_returned = false;
      bool ended_by_test = false;
    };
    // The state is shared with every queued task, so a task that outlives the loop still finds it
    // alive and reads loop_returned.
    auto run = std::make_shared<Run>();
    run->steps = std::move(steps);
    // A task still queued when the loop has returned finds the run over.
    std::function<void(std::shared_ptr<Run>)> next = [&next](std::shared_ptr<Run> state) {
      if (state->loop_returned) return;
      // All steps ran and the handler never quit the loop, so the test quits it itself and records
      // that. In the loop test the handler quits during step 5 of 6, so this branch never runs and
      // ended_by_handler_ ends up true.
      if (state->ran == state->steps.size()) {
        state->ended_by_test = true;
        CefQuitMessageLoop();
        return;
      }
      // ran is raised before the step runs, so a step that quits the loop is still counted.
      state->steps[state->ran++]();
      // Each step posts the next one as a separate task, so a quit that a step triggers can end
      // the loop before the following step runs.
      CefPostTask(TID_UI, engine::MakeTask([state, &next] { next(state); }));
    };
    CefPostTask(TID_UI, engine::MakeTask([run, &next] { next(run); }));
    CefRunMessageLoop();
    run->loop_returned = true;
    // Pumps the default glib context until nothing is ready. Tasks captured `next` by reference,
    // so leftovers must run here, where they return at once because loop_returned is set, before
    // this frame goes away.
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

// BrowserCount is static across handler instances, so the counts below are measured against the
// value read before any browser is added.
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
  // Closing a popup never reaches ParentWindowWillClose on any host.
  EXPECT_TRUE(log_.empty());

  // Popups are always allowed for browsers that have windows.
  CefWindowInfo window_info;
  CefRefPtr<CefClient> client = handler.get();
  CefBrowserSettings settings;
  // OnBeforePopup returning false lets the popup be created.
  EXPECT_FALSE(handler->OnBeforePopup(main_browser.get(), nullptr, "http://127.0.0.1:9/p", "", CefPopupFeatures(),
                                      window_info, client, settings, nullptr));
  // Closes the main browser so the count is back to where it started; the loop test asserts a
  // count of 0.
  handler->OnBeforeClose(main_browser.get());
}

TEST_F(ClientHandlerTest, LoopEndsOnlyWhenTheLastBrowserHasClosed) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<TestBrowser> main_browser = new TestBrowser(1, false, &log_);
  CefRefPtr<TestBrowser> popup = new TestBrowser(2, true, &log_);
  // Relies on each earlier test closing every browser it created, since the count is static.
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
  // Across the whole close sequence only the main browser's host, with id 1, is told its parent
  // window closes, and only once.
  EXPECT_EQ(log_, (std::vector<std::string>{"ParentWindowWillClose 1"}));
}

TEST_F(ClientHandlerTest, CursorChangeDisabledForEveryBrowser) {
  // The empty "--url=" tests the handler's fallback for an empty value; the second switch turns
  // cursor-change blocking on for every browser the handler sees.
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

// After a renderer's end every browser goes back to the start address unless
// it shows it already; the case of letters does not make two addresses of one.
TEST_F(ClientHandlerTest, AnEndedRendererBringsTheStartAddressBackUnlessItIsShown) {
  struct Case {
    std::string startup_url;
    std::string shown;
    bool loads_again;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8/start", "http://127.0.0.1:8/start", false},
      {"http://127.0.0.1:8/start", "http://127.0.0.1:8/start/page?x=1", false},
      {"http://127.0.0.1:8/start", "HTTP://127.0.0.1:8/START", false},
      {"http://127.0.0.1:8/start", "http://127.0.0.1:8/other", true},
      {"http://127.0.0.1:8/start", "file:///program/web/index.html", true},
      {"http://127.0.0.1:8/start", "", true},
      // The engine reports scheme and host in lower case, and a page that ends
      // its renderer at every load must not be loaded again without end.
      {"http://127.0.0.1:8/Start", "http://127.0.0.1:8/Start", false},
      {"HTTP://Example.COM/App/", "http://example.com/App/index.html", false},
      {"http://127.0.0.1:8/Start", "http://127.0.0.1:8/other", true},
  };
  for (const Case& c : cases) {
    argv_ = {"brelt", "--url=" + c.startup_url};
    SetUp();
    CefRefPtr<ClientHandler> handler = new ClientHandler();
    CefRefPtr<TestBrowser> main_browser = new TestBrowser(11, false, &log_);
    CefRefPtr<TestBrowser> popup = new TestBrowser(12, true, &log_);
    handler->OnAfterCreated(main_browser.get());
    handler->OnAfterCreated(popup.get());
    for (const CefRefPtr<TestBrowser>& browser : {main_browser, popup}) {
      // Both a crash and a kill of the renderer must lead to the same outcome.
      for (const cef_termination_status_t status : {TS_PROCESS_CRASHED, TS_PROCESS_WAS_KILLED}) {
        browser->frame()->url = c.shown;
        // Cleared before each call so each expectation sees the output of that one termination
        // only.
        log_.clear();
        handler->OnRenderProcessTerminated(browser.get(), status);
        // The address loaded again is the switch's value exactly as typed, capitals included, not
        // a lower-cased form.
        EXPECT_EQ(log_, c.loads_again ? std::vector<std::string>{"LoadURL " + c.startup_url}
                                      : std::vector<std::string>{})
            << c.startup_url << " showing " << c.shown << (browser->IsPopup() ? " in a popup" : "");
      }
    }
    handler->OnBeforeClose(popup.get());
    handler->OnBeforeClose(main_browser.get());
  }
}

// A cookie store of two cookies for every address; it notes the addresses asked for.
class TestCookieManager : public CefCookieManager {
 public:
  void SetSupportedSchemes(const std::vector<CefString>&) override {}
  bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) override {
    visited.push_back(url.ToString() + (include_http_only ? " with http-only" : ""));
    // The same two cookies are offered for every address, with index i out of a total of 2.
    const CefCookie cookies[] = {{"session", "a1"}, {"user", "x=y"}};
    for (int i = 0; i < 2; ++i) {
      bool delete_cookie = false;
      // Honours a visitor that asks to stop early; the handler is also expected never to ask for a
      // cookie's deletion.
      if (!visitor->Visit(cookies[i], i, 2, delete_cookie)) break;
      EXPECT_FALSE(delete_cookie);
    }
    return true;
  }
  std::vector<std::string> visited;

 private:
  IMPLEMENT_REFCOUNTING(TestCookieManager);
};

TEST_F(ClientHandlerTest, MainFrameLoadsOfTheMainBrowserSendTheServersCookies) {
  for (const bool with_server_switch : {false, true}) {
    argv_ = {"brelt"};
    // With this switch the cookies are read for the given server; without it they are read for the
    // handler's built-in server address.
    if (with_server_switch) argv_.push_back("--tarvserver=http://127.0.0.1:7/");
    SetUp();
    CefRefPtr<TestCookieManager> cookies = new TestCookieManager();
    engine::SetGlobalCookieManager(cookies.get());
    CefRefPtr<ClientHandler> handler = new ClientHandler();
    CefRefPtr<TestBrowser> main_browser = new TestBrowser(9, false, &log_);
    CefRefPtr<TestBrowser> popup = new TestBrowser(10, true, &log_);
    handler->OnAfterCreated(main_browser.get());
    handler->OnAfterCreated(popup.get());
    // Drops whatever OnAfterCreated logged, so only messages sent by the loads are compared.
    log_.clear();

    handler->OnLoadEnd(popup.get(), popup->GetMainFrame(), 200);
    EXPECT_TRUE(log_.empty()) << "a popup's load sent cookies";
    handler->OnLoadEnd(main_browser.get(), main_browser->GetMainFrame(), 200);
    // A 404 load sends the cookies just as a 200 load does, so the status code does not gate
    // sending.
    handler->OnLoadEnd(main_browser.get(), main_browser->GetMainFrame(), 404);
    EXPECT_EQ(log_, (std::vector<std::string>{"cookieInfo session=a1", "cookieInfo user=x=y", "cookieInfo session=a1",
                                              "cookieInfo user=x=y"}));
    // The cookies of the server that the transfers go to.
    const std::string server = with_server_switch ? "http://127.0.0.1:7/" : "http://www.kovra.com";
    EXPECT_EQ(cookies->visited, (std::vector<std::string>(2, server + " with http-only")));

    // Unset before `cookies` goes out of scope, so the next iteration's handler does not pick up
    // this manager.
    engine::SetGlobalCookieManager(nullptr);
    handler->OnBeforeClose(popup.get());
    handler->OnBeforeClose(main_browser.get());
  }
}

// The menu the engine would show: it records what the handler does to it.
class TestMenuModel : public CefMenuModel {
 public:
  TestMenuModel(int count, std::vector<std::string>* log) : count_(count), log_(log) {}
  int GetCount() override { return count_; }
  bool Clear() override { return Note("Clear"); }
  bool AddSeparator() override { return Note("AddSeparator"); }
  bool AddItem(int command_id, const CefString& label) override {
    return Note("AddItem " + std::to_string(command_id) + " " + label.ToString());
  }
  bool SetEnabled(int command_id, bool enabled) override {
    return Note("SetEnabled " + std::to_string(command_id) + (enabled ? " true" : " false"));
  }

 private:
  bool Note(const std::string& entry) {
    log_->push_back(entry);
    return true;
  }
  int count_;
  std::vector<std::string>* log_;
  IMPLEMENT_REFCOUNTING(TestMenuModel);
};

class TestMenuParams : public CefContextMenuParams {
 public:
  // The raw int of OR-ed CM_TYPEFLAG values is cast to the enum type so that combined flags fit.
  explicit TestMenuParams(int flags) : flags_(static_cast<TypeFlags>(flags)) {}
  TypeFlags GetTypeFlags() override { return flags_; }

 private:
  TypeFlags flags_;
  IMPLEMENT_REFCOUNTING(TestMenuParams);
};

TEST_F(ClientHandlerTest, ContextMenuOnlyWithKvdebugAndDevToolsOncePerAddress) {
  CefRefPtr<ClientHandler> handler = new ClientHandler();
  CefRefPtr<TestBrowser> browser = new TestBrowser(5, false, &log_);
  browser->dev_tools_url = "http://127.0.0.1:8088/";
  handler->OnAfterCreated(browser.get());
  auto menu = [&](int items, int flags) {
    log_.clear();
    handler->OnBeforeContextMenu(browser.get(), browser->GetMainFrame(), new TestMenuParams(flags),
                                 new TestMenuModel(items, &log_));
    return log_;
  };
  const std::string item = "AddItem 26500 &Show DevTools";
  const std::string disabled = "SetEnabled 26500 false";

  // Without KVDEBUG in the environment the menu is emptied, whatever was clicked.
  unsetenv("KVDEBUG");
  EXPECT_EQ(menu(3, CM_TYPEFLAG_PAGE), (std::vector<std::string>{"Clear"}));
  EXPECT_EQ(menu(0, CM_TYPEFLAG_LINK), (std::vector<std::string>{"Clear"}));

  // KVDEBUG is set to an empty value; being present is what turns the item on.
  setenv("KVDEBUG", "", 1);
  EXPECT_EQ(menu(3, CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK), (std::vector<std::string>{"AddSeparator", item}));
  EXPECT_EQ(menu(0, CM_TYPEFLAG_FRAME), (std::vector<std::string>{item}));
  // An editable field's menu is left untouched, so nothing is logged.
  EXPECT_EQ(menu(2, CM_TYPEFLAG_EDITABLE), (std::vector<std::string>{}));

  // Chosen, the tools open in a popup once; the item is disabled until that popup closes.
  log_.clear();
  // The second choice returns true but opens nothing, so only one window.open reaches the page.
  EXPECT_TRUE(handler->OnContextMenuCommand(browser.get(), browser->GetMainFrame(), nullptr, 26500, EVENTFLAG_NONE));
  EXPECT_TRUE(handler->OnContextMenuCommand(browser.get(), browser->GetMainFrame(), nullptr, 26500, EVENTFLAG_NONE));
  EXPECT_EQ(log_, (std::vector<std::string>{"ExecuteJavaScript window.open('http://127.0.0.1:8088/');"}));
  // Any other command id is not handled and returns false.
  EXPECT_FALSE(handler->OnContextMenuCommand(browser.get(), browser->GetMainFrame(), nullptr, 1, EVENTFLAG_NONE));
  EXPECT_EQ(menu(1, CM_TYPEFLAG_PAGE), (std::vector<std::string>{"AddSeparator", item, disabled}));
  // A popup whose main frame shows the DevTools address; once it is created and closed, the item
  // is enabled again.
  CefRefPtr<TestBrowser> tools = new TestBrowser(6, true, &log_);
  tools->frame()->url = "http://127.0.0.1:8088/";
  handler->OnAfterCreated(tools.get());
  handler->OnBeforeClose(tools.get());
  EXPECT_EQ(menu(1, CM_TYPEFLAG_PAGE), (std::vector<std::string>{"AddSeparator", item}));

  // Without remote debugging the item is there, disabled.
  browser->dev_tools_url.clear();
  // With no DevTools address the item is still added, but disabled; with a count of 0 there is no
  // separator.
  EXPECT_EQ(menu(0, CM_TYPEFLAG_PAGE), (std::vector<std::string>{item, disabled}));
  unsetenv("KVDEBUG");
  handler->OnBeforeClose(browser.get());
}

}  // namespace

namespace {

// The engine calls the handler on the UI thread only; a call from any other
// thread is a fault that ends the process loudly instead of racing the UI.
TEST(ClientHandlerThreads, AHandlerCalledOffTheUiThreadEndsTheProcess) {
  // The threadsafe style runs the death-test statement in a fresh process, which fits a statement
  // that starts a thread of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process must die with a message matching this text when OnAfterCreated runs off the UI
  // thread.
  EXPECT_DEATH(
      {
        engine::RegisterTaskRunner(TID_UI, std::make_shared<engine::UiThread>());
        CefRefPtr<ClientHandler> handler = new ClientHandler();
        std::vector<std::string> log;
        CefRefPtr<CefBrowser> browser = new TestBrowser(1, false, &log);
        std::thread([&] { handler->OnAfterCreated(browser); }).join();
      },
      "OnAfterCreated called off its thread");
}

}  // namespace
