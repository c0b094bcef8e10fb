// The completion pattern of background tasks, with a test task: the callback
// runs later on the renderer thread, once, with the calling object as `this`
// and the result's members in order; a page that has gone gets nothing; a
// callback that throws, or that removes its own page, disturbs nothing; a
// task whose work throws answers suc false with the error; every run
// releases its task.
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/common/task.h"
#include "engine/renderer/v8_context.h"
#include "services/native/task_base.h"
#include "tests/support/renderer/renderer_fixture.h"
#include "tests/support/thread_limit.h"

namespace {

using brelt_test::RendererTest;

std::atomic<int> g_live_tasks{0};

// Waits until released, then answers (or throws, or answers nothing).
class TestTask : public CallbackTask {
 public:
  enum class Ending { kAnswer, kThrow, kNoAnswer, kAnswerThenThrow };

  TestTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback, CefRefPtr<CefV8Value> object,
           std::string info, Ending ending)
      : CallbackTask(std::move(context), std::move(callback), std::move(object)),
        info_(std::move(info)),
        ending_(ending) {
    ++g_live_tasks;
  }
  ~TestTask() override {
    destroyed_on_renderer_ = CefCurrentlyOn(TID_RENDERER);
    if (!destroyed_on_renderer_) ++destroyed_elsewhere_;
    --g_live_tasks;
  }

  void Run() override {
    std::unique_lock<std::mutex> lock(mutex_);
    released_signal_.wait(lock, [&] { return released_; });
    ran_on_renderer_ = CefCurrentlyOn(TID_RENDERER);
    if (ending_ == Ending::kThrow) throw std::runtime_error("disk full: " + info_);
    if (ending_ == Ending::kAnswer || ending_ == Ending::kAnswerThenThrow) PostResult(true, info_);
    if (ending_ == Ending::kAnswerThenThrow) throw std::runtime_error("late failure");
  }

  void LetFinish() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    released_signal_.notify_all();
  }

  static std::atomic<int> destroyed_elsewhere_;

 private:
  std::string info_;
  Ending ending_;
  std::mutex mutex_;
  std::condition_variable released_signal_;
  bool released_ = false;
  bool ran_on_renderer_ = true;
  bool destroyed_on_renderer_ = false;
  IMPLEMENT_REFCOUNTING(TestTask);
};
std::atomic<int> TestTask::destroyed_elsewhere_{0};

class TaskHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    auto ending = static_cast<TestTask::Ending>(arguments[2]->GetIntValue());
    CefRefPtr<TestTask> task = new TestTask(CefV8Context::GetCurrentContext(), arguments[1], object,
                                            arguments[0]->GetStringValue().ToString(), ending);
    started.push_back(task);
    TaskBase::Start(task.get());
    return true;
  }
  std::vector<CefRefPtr<TestTask>> started;
  IMPLEMENT_REFCOUNTING(TaskHandler);
};

class Tasks : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    TestTask::destroyed_elsewhere_ = 0;
  }

  CefRefPtr<TaskHandler> Install(brelt_test::StandalonePage& page) {
    CefRefPtr<TaskHandler> handler = new TaskHandler;
    brelt_test::Entered entered(page.context());
    CefRefPtr<CefV8Value> holder = CefV8Value::CreateObject(nullptr);
    holder->SetValue("tag", CefV8Value::CreateString("holder"), V8_PROPERTY_ATTRIBUTE_NONE);
    holder->SetValue("work", CefV8Value::CreateFunction("work", handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
    page.context()->GetGlobal()->SetValue("holder", holder, V8_PROPERTY_ATTRIBUTE_NONE);
    return handler;
  }

  // Lets go of the handler's references and waits until every task is gone.
  static bool AllTasksGone(CefRefPtr<TaskHandler>& handler) {
    handler->started.clear();
    return brelt_test::PumpUntil([] { return g_live_tasks == 0; });
  }
};

TEST_F(Tasks, CallbacksRunLaterOnceInFinishingOrderWithTheCallingObject) {
  auto page = OpenPage();
  CefRefPtr<TaskHandler> handler = Install(*page);
  page->Run("var answers = [];"
            "holder.work('a', function (r) { answers.push([this.tag, Object.keys(r), r.suc, r.info]); }, 0);"
            "holder.work('b', function (r) { answers.push([this.tag, r.info]); }, 0);");
  ASSERT_EQ(2u, handler->started.size());
  EXPECT_EQ("[]", page->Json("answers"));  // never before the native call has returned
  handler->started[1]->LetFinish();
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return page->Json("answers.length") == "1"; }));
  handler->started[0]->LetFinish();
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return page->Json("answers.length") == "2"; }));
  brelt_test::PumpPending();
  EXPECT_EQ("[[\"holder\",\"b\"],[\"holder\",[\"suc\",\"info\"],true,\"a\"]]", page->Json("answers"));
  EXPECT_TRUE(AllTasksGone(handler));
  EXPECT_EQ(0, TestTask::destroyed_elsewhere_);
}

TEST_F(Tasks, APageThatHasGoneGetsNoCallbackAndTheTaskIsStillDestroyed) {
  auto page = OpenPage();
  CefRefPtr<TaskHandler> handler = Install(*page);
  page->Run("var answers = 0; holder.work('late', function () { answers++; }, 0);");
  CefRefPtr<TestTask> task = handler->started[0];
  page->Release();
  task->LetFinish();
  task = nullptr;
  EXPECT_TRUE(AllTasksGone(handler));
  EXPECT_EQ(0, TestTask::destroyed_elsewhere_);
  // Read past the released context, straight from JavaScriptCore: the callback never ran.
  JSCValue* answers = jsc_context_evaluate(page->context()->jsc_context(), "answers", -1);
  EXPECT_EQ(0, jsc_value_to_int32(answers));
  g_object_unref(answers);
}

TEST_F(Tasks, ACallbackThatThrowsDisturbsNothing) {
  auto page = OpenPage();
  CefRefPtr<TaskHandler> handler = Install(*page);
  page->Run("var answers = [];"
            "holder.work('one', function () { throw new Error('page bug'); }, 0);"
            "holder.work('two', function (r) { answers.push(r.info); }, 0);");
  handler->started[0]->LetFinish();
  handler->started[1]->LetFinish();
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return page->Json("answers.length") == "1"; }));
  EXPECT_EQ("[\"two\"]", page->Json("answers"));
  EXPECT_EQ("3", page->Json("1 + 2"));
  EXPECT_TRUE(AllTasksGone(handler));
}

// The page's function leave() lets its context go, as removing the frame
// whose script calls it does.
class LeaveHandler : public CefV8Handler {
 public:
  explicit LeaveHandler(brelt_test::StandalonePage& page) : page_(page) {}
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    page_.Release();
    return true;
  }

 private:
  brelt_test::StandalonePage& page_;
  IMPLEMENT_REFCOUNTING(LeaveHandler);
};

// A callback that removes its own frame ends the page's context while brelt
// is calling it; the call returns safely and later answers find the page gone.
TEST_F(Tasks, ACallbackThatEndsItsOwnPageDisturbsNothing) {
  auto page = OpenPage();
  CefRefPtr<TaskHandler> handler = Install(*page);
  {
    brelt_test::Entered entered(page->context());
    page->context()->GetGlobal()->SetValue("leave", CefV8Value::CreateFunction("leave", new LeaveHandler(*page)),
                                           V8_PROPERTY_ATTRIBUTE_NONE);
  }
  page->Run("var answers = 0;"
            "holder.work('first', function () { answers++; leave(); }, 0);"
            "holder.work('second', function () { answers++; }, 0);");
  CefRefPtr<TestTask> first = handler->started[0];
  first->LetFinish();
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return !page->context()->IsValid(); }));
  handler->started[1]->LetFinish();
  first = nullptr;
  EXPECT_TRUE(AllTasksGone(handler));
  EXPECT_EQ(0, TestTask::destroyed_elsewhere_);
  JSCValue* answers = jsc_context_evaluate(page->context()->jsc_context(), "answers", -1);
  EXPECT_EQ(1, jsc_value_to_int32(answers));
  g_object_unref(answers);
}

TEST_F(Tasks, WorkThatThrowsAnswersFailureAndEveryRunReleasesItsTask) {
  auto page = OpenPage();
  CefRefPtr<TaskHandler> handler = Install(*page);
  page->Run("var answers = [];"
            "holder.work('x', function (r) { answers.push(r); }, 1);"
            "holder.work('quiet', function (r) { answers.push(r); }, 2);");
  for (const auto& task : handler->started) task->LetFinish();
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return page->Json("answers.length") == "1"; }));
  EXPECT_TRUE(AllTasksGone(handler));
  EXPECT_EQ("[{\"suc\":false,\"info\":\"disk full: x\"}]", page->Json("answers"));
  EXPECT_EQ(0, TestTask::destroyed_elsewhere_);
}

// The system starts no thread for a task (a user at its limit on processes):
// the page is answered with suc false and the reason, the task is released,
// and once the limit is lifted the next task runs. The page works in a
// forked child, under a user id of its own that alone counts; the child opens
// it itself, since the page's engine keeps threads that a fork does not copy.
TEST_F(Tasks, ATaskThatGetsNoThreadIsAnsweredAndTheNextOneRuns) {
  std::unique_ptr<brelt_test::StandalonePage> page;
  CefRefPtr<TaskHandler> handler;
  std::string why_not;
  const std::optional<int> code = brelt_test::RunWithThreadLimit(
      1,
      [&] {
        page = OpenPage();
        handler = Install(*page);
        page->Run("var answers = [];");
      },
      [&] {
        page->Run("holder.work('refused', function (r) { answers.push(r); }, 0);");
        if (!brelt_test::PumpUntil([&] { return page->Json("answers.length") == "1"; })) return 1;
        if (page->Json("answers[0]") !=
            "{\"suc\":false,\"info\":\"the task could not be started: Resource temporarily unavailable\"}") {
          return 2;
        }
        rlimit lifted{};
        getrlimit(RLIMIT_NPROC, &lifted);
        lifted.rlim_cur = lifted.rlim_max;
        setrlimit(RLIMIT_NPROC, &lifted);
        page->Run("holder.work('next', function (r) { answers.push(r); }, 0);");
        handler->started.back()->LetFinish();
        if (!brelt_test::PumpUntil([&] { return page->Json("answers.length") == "2"; })) return 3;
        if (page->Json("answers[1]") != "{\"suc\":true,\"info\":\"next\"}") return 4;
        return AllTasksGone(handler) ? 0 : 5;
      },
      why_not);
  if (!code) GTEST_SKIP() << why_not;
  EXPECT_EQ(0, *code) << "1, 2: no answer or another, 3, 4: the next task, 5: a task kept";
}

TEST_F(Tasks, WorkThatThrowsAfterAnsweringCallsBackOnlyOnce) {
  auto page = OpenPage();
  CefRefPtr<TaskHandler> handler = Install(*page);
  page->Run("var answers = []; holder.work('done', function (r) { answers.push(r); }, 3);");
  handler->started[0]->LetFinish();
  EXPECT_TRUE(AllTasksGone(handler));
  brelt_test::PumpPending();
  EXPECT_EQ("[{\"suc\":true,\"info\":\"done\"}]", page->Json("answers"));
}

// A task whose work touches the page's values from its own thread would
// corrupt JavaScriptCore; the engine ends the process instead, loudly.
class TouchingTask : public CallbackTask {
 public:
  using CallbackTask::CallbackTask;
  void Run() override { object_->GetValue("tag"); }
  IMPLEMENT_REFCOUNTING(TouchingTask);
};

class TouchingHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    TaskBase::Start(new TouchingTask(CefV8Context::GetCurrentContext(), arguments[0], object));
    return true;
  }
  IMPLEMENT_REFCOUNTING(TouchingHandler);
};

TEST_F(Tasks, WorkThatTouchesAJavaScriptValueEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto page = OpenPage();
        brelt_test::Entered entered(page->context());
        CefRefPtr<CefV8Value> holder = CefV8Value::CreateObject(nullptr);
        holder->SetValue("touch", CefV8Value::CreateFunction("touch", new TouchingHandler),
                         V8_PROPERTY_ATTRIBUTE_NONE);
        page->context()->GetGlobal()->SetValue("holder", holder, V8_PROPERTY_ATTRIBUTE_NONE);
        page->Run("holder.touch(function () {});");
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      "CefV8Value::GetValue called off the renderer thread");
}

}  // namespace
