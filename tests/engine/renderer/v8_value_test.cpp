// The renderer's JavaScript layer on a standalone context: type tests as V8
// answers them, property order, native functions with their receiver and
// exceptions, calls with a receiver, extensions and released contexts.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/common/task.h"
#include "engine/renderer/renderer_thread.h"
#include "engine/renderer/v8_extension.h"
#include "tests/support/renderer/standalone_page.h"

namespace {

using brelt_test::Entered;
using brelt_test::StandalonePage;

struct TypeCase {
  const char* expression;
  bool is_int, is_double, is_string, is_bool, is_object, is_array, is_function, is_null, is_undefined;
};

// V8 counts a number as int only when it fits a signed 32-bit integer, so -2147483648 is int while
// 2147483648 is not. Every int is also a double, -0 and NaN are doubles only, and arrays and
// functions also answer true as objects.
TEST(V8Value, TypeTestsAnswerAsV8Does) {
  const TypeCase cases[] = {
      {"1", true, true, false, false, false, false, false, false, false},
      {"-2147483648", true, true, false, false, false, false, false, false, false},
      {"2147483648", false, true, false, false, false, false, false, false, false},
      {"2.5", false, true, false, false, false, false, false, false, false},
      {"-0", false, true, false, false, false, false, false, false, false},
      {"NaN", false, true, false, false, false, false, false, false, false},
      {"'7'", false, false, true, false, false, false, false, false, false},
      {"true", false, false, false, true, false, false, false, false, false},
      {"({})", false, false, false, false, true, false, false, false, false},
      {"[1, 2]", false, false, false, false, true, true, false, false, false},
      {"(function () {})", false, false, false, false, true, false, true, false, false},
      {"null", false, false, false, false, false, false, false, true, false},
      {"undefined", false, false, false, false, false, false, false, false, true},
  };
  StandalonePage page;
  for (const TypeCase& c : cases) {
    // Names the failing expression in every message of this pass.
    SCOPED_TRACE(c.expression);
    CefRefPtr<CefV8Value> v = page.Run(c.expression);
    ASSERT_TRUE(v);
    EXPECT_EQ(c.is_int, v->IsInt());
    EXPECT_EQ(c.is_double, v->IsDouble());
    EXPECT_EQ(c.is_string, v->IsString());
    EXPECT_EQ(c.is_bool, v->IsBool());
    EXPECT_EQ(c.is_object, v->IsObject());
    EXPECT_EQ(c.is_array, v->IsArray());
    EXPECT_EQ(c.is_function, v->IsFunction());
    EXPECT_EQ(c.is_null, v->IsNull());
    EXPECT_EQ(c.is_undefined, v->IsUndefined());
  }
}

TEST(V8Value, ValuesRoundTripThroughThePage) {
  StandalonePage page;
  Entered entered(page.context());
  // The properties are set as zeta, alpha, mid, list, so the JSON and the key list below must show
  // insertion order, not sorted order.
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  object->SetValue("zeta", CefV8Value::CreateInt(-3), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("alpha", CefV8Value::CreateString("\xC3\xA4 text"), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("mid", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(2);
  array->SetValue(0, CefV8Value::CreateDouble(2.5));
  array->SetValue(1, CefV8Value::CreateNull());
  object->SetValue("list", array, V8_PROPERTY_ATTRIBUTE_NONE);
  page.context()->GetGlobal()->SetValue("made", object, V8_PROPERTY_ATTRIBUTE_NONE);

  EXPECT_EQ("{\"zeta\":-3,\"alpha\":\"\xC3\xA4 text\",\"mid\":true,\"list\":[2.5,null]}", page.Json("made"));
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  ASSERT_EQ(4u, keys.size());
  EXPECT_EQ("zeta", keys[0].ToString());
  // Checking the first and the last key pins both ends of insertion order.
  EXPECT_EQ("list", keys[3].ToString());
  EXPECT_EQ("\xC3\xA4 text", object->GetValue("alpha")->GetStringValue().ToString());
  EXPECT_EQ(2, array->GetArrayLength());
  // A new array reports the length it was created with even though no element was set.
  EXPECT_EQ(3, CefV8Value::CreateArray(3)->GetArrayLength());
  // IsSame compares identity: the object read back through the global is the one that was set,
  // while a fresh object is a different one.
  EXPECT_TRUE(object->IsSame(page.Run("made")));
  EXPECT_FALSE(object->IsSame(page.Run("({})")));
}

// Bytes that are not UTF-8 become U+FFFD each; NUL bytes and valid sequences stay.
TEST(V8Value, TextsThatAreNotUtf8ReachThePageWithReplacementCharacters) {
  StandalonePage page;
  Entered entered(page.context());
  // The explicit length of 10 keeps the bytes after the embedded NUL, which construction from a C
  // string would drop.
  const std::string text("a\xFF\xFE" "b\0c\xC3\xA4\xE2\x82", 10);
  page.context()->GetGlobal()->SetValue("text", CefV8Value::CreateString(text), V8_PROPERTY_ATTRIBUTE_NONE);
  // Ten bytes give nine code units: 'a' is 97, each of the two lone bytes is 65533, then 'b', the
  // NUL and 'c', the valid two-byte sequence is one unit, and each byte of the cut-off sequence at
  // the end is one more 65533.
  EXPECT_EQ("[97,65533,65533,98,0,99,228,65533,65533]",
            page.Json("Array.prototype.map.call(text, function (c) { return c.charCodeAt(0); })"));
}

// Records every call and picks its outcome from the first argument: "throw" sets the exception
// text, "c++" throws a C++ exception, "getter" with a second argument reads a throwing getter and
// returns "done", any other first argument is echoed back, and no argument leaves retval unset.
class RecordingHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    names.push_back(name.ToString());
    receivers.push_back(object);
    argument_counts.push_back(arguments.size());
    argument_lists.push_back(arguments);
    // Lets a test check which context is current while the native body runs.
    current_inside = CefV8Context::GetCurrentContext();
    if (!arguments.empty() && arguments[0]->IsString() && arguments[0]->GetStringValue() == "throw") {
      exception = "arguments type error!";
    } else if (!arguments.empty() && arguments[0]->IsString() && arguments[0]->GetStringValue() == "c++") {
      throw std::runtime_error("a body failed");
    } else if (arguments.size() == 2 && arguments[0]->IsString() && arguments[0]->GetStringValue() == "getter") {
      // The result is ignored; the getter's exception stays with the object rather than reaching
      // the page.
      arguments[1]->GetValue("named");  // a getter that throws
      retval = CefV8Value::CreateString("done");
    } else if (!arguments.empty()) {
      retval = arguments[0];
    }
    // Each call counts as handled; with no arguments retval stays unset, so the page gets
    // undefined.
    return true;
  }
  // Each vector gains one entry per call, in call order; a test clears them to look at a single
  // call.
  std::vector<std::string> names;
  std::vector<CefRefPtr<CefV8Value>> receivers;
  std::vector<size_t> argument_counts;
  std::vector<CefV8ValueList> argument_lists;
  CefRefPtr<CefV8Context> current_inside;
  IMPLEMENT_REFCOUNTING(RecordingHandler);
};

// The page's global `holder` with the native function `echo`, run by the handler returned.
CefRefPtr<RecordingHandler> BindEcho(StandalonePage& page) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler;
  // The holder object and the function are created and bound with the page's context entered; the
  // guard leaves it when this function returns.
  Entered entered(page.context());
  CefRefPtr<CefV8Value> holder = CefV8Value::CreateObject(nullptr);
  holder->SetValue("echo", CefV8Value::CreateFunction("echo", handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  page.context()->GetGlobal()->SetValue("holder", holder, V8_PROPERTY_ATTRIBUTE_NONE);
  return handler;
}

TEST(V8Value, TextComesOutWholeWithLoneSurrogatesMended) {
  StandalonePage page;
  // Each pair is a script literal and the UTF-8 text expected out: a lone surrogate becomes the
  // three bytes of U+FFFD, a proper pair becomes one four-byte sequence, an embedded U+0000
  // survives, and an empty literal comes out empty.
  const std::pair<const char*, std::string> cases[] = {
      {"'x\\uDC00y'", "x\xEF\xBF\xBDy"},
      {"'choosefile\\uD800'", "choosefile\xEF\xBF\xBD"},
      {"'\\uDFFF\\uD800\\uD83D\\uDE00'", "\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"'a\\u0000b'", std::string("a\0b", 3)},
      {"'\\u00e4\\u20ac'", "\xC3\xA4\xE2\x82\xAC"},
      {"''", ""},
  };
  for (const auto& [expression, expected] : cases) {
    SCOPED_TRACE(expression);
    EXPECT_EQ(expected, page.Run(expression)->GetStringValue().ToString());
  }
}

TEST(V8Value, NativeFunctionGetsItsReceiverAndThrowsTheExceptionText) {
  StandalonePage page;
  CefRefPtr<RecordingHandler> handler = BindEcho(page);
  // Three arguments arrive and the handler echoes the first, so the call gives 42.
  EXPECT_EQ("42", page.Json("holder.echo(42, 'x', null)"));
  EXPECT_EQ("echo", page.Run("holder.echo.name")->GetStringValue().ToString());
  ASSERT_EQ(1u, handler->names.size());
  EXPECT_EQ("echo", handler->names[0]);
  EXPECT_EQ(3u, handler->argument_counts[0]);
  // The receiver is the object the function was called on.
  EXPECT_TRUE(handler->receivers[0]->IsSame(page.Run("holder")));
  EXPECT_TRUE(handler->current_inside && handler->current_inside->IsSame(page.context()));
  // Once the script has returned, no context is left entered.
  EXPECT_FALSE(CefV8Context::InContext());

  EXPECT_EQ("arguments type error!", page.Throws("holder.echo('throw')"));
  // The exception text is thrown into the page as an Error that the page's own try can catch.
  EXPECT_EQ("true",
            page.Json("(function () { try { holder.echo('throw'); } catch (e) { return e instanceof Error; } })()"));
  EXPECT_EQ("undefined", page.Run("typeof holder.echo()")->GetStringValue().ToString());
  // A C++ exception of a handler reaches the page as an Error, not through JavaScriptCore.
  EXPECT_EQ("a body failed", page.Throws("holder.echo('c++')"));
}

TEST(V8Value, ExecuteFunctionUsesTheReceiverAndKeepsTheException) {
  StandalonePage page;
  // remember records this.tag and both arguments on each call and returns their sum; fail always
  // throws.
  page.Run("var seen = []; function remember(a, b) { seen.push([this.tag, a, b]); return a + b; }"
           "function fail() { throw new Error('callback broke'); }");
  Entered entered(page.context());
  CefRefPtr<CefV8Value> receiver = page.Run("({tag: 'me'})");
  CefRefPtr<CefV8Value> remember = page.Run("remember");
  CefRefPtr<CefV8Value> result =
      remember->ExecuteFunction(receiver, {CefV8Value::CreateInt(2), CefV8Value::CreateInt(3)});
  ASSERT_TRUE(result);
  EXPECT_EQ(5, result->GetIntValue());
  EXPECT_EQ("[[\"me\",2,3]]", page.Json("seen"));

  // A page that replaces Reflect.apply does not change how native code calls.
  page.Run("Reflect.apply = function () { throw new Error('hijacked'); };");
  // Success here shows that the call does not go through the page's Reflect.apply.
  EXPECT_TRUE(remember->ExecuteFunction(receiver, {CefV8Value::CreateInt(1), CefV8Value::CreateInt(1)}));

  CefRefPtr<CefV8Value> fail = page.Run("fail");
  // A function that throws gives a null result, and the exception is kept on the function value.
  EXPECT_FALSE(fail->ExecuteFunction(nullptr, {}));
  ASSERT_TRUE(fail->HasException());
  EXPECT_NE(std::string::npos, fail->GetException()->GetMessage().ToString().find("callback broke"));
  // The exception does not stay pending in the page.
  EXPECT_EQ("2", page.Json("1 + 1"));
}

// Setters that a page puts on the indexes of Array.prototype neither take the
// arguments of a call with a receiver nor, when they throw, end the renderer.
TEST(V8Value, ExecuteFunctionWithAReceiverIgnoresSettersOnArrayIndexes) {
  StandalonePage page;
  page.Run("var seen = ''; function remember(a, b) { seen = [this.tag, a, b].join(); }"
           "var swallowed = 0;");
  Entered entered(page.context());
  CefRefPtr<CefV8Value> receiver = page.Run("({tag: 'me'})");
  CefRefPtr<CefV8Value> remember = page.Run("remember");
  // The setter at index 1 only counts and the one at index 0 throws; both are configurable so they
  // can be deleted below.
  page.Run("Object.defineProperty(Array.prototype, 1, {set: function () { ++swallowed; }, configurable: true});"
           "Object.defineProperty(Array.prototype, 0, {set: function () { throw new Error('no index'); },"
           "                                           configurable: true});");
  EXPECT_TRUE(remember->ExecuteFunction(receiver, {CefV8Value::CreateInt(2), CefV8Value::CreateString("x")}));
  EXPECT_FALSE(remember->HasException());
  // Removed before the page is read again, so later scripts run against a normal Array.prototype.
  page.Run("delete Array.prototype[0]; delete Array.prototype[1];");
  EXPECT_EQ("\"me,2,x\"", page.Json("seen"));
  // Zero shows that the counting setter never ran, so the arguments did not pass through the
  // prototype's indexes.
  EXPECT_EQ("0", page.Json("swallowed"));
}

// A page's getter that throws while native code reads an object gives no
// value, and the exception stays with the object instead of reaching the page
// after the native function has done its work.
TEST(V8Value, AGetterThatThrowsGivesNoValueAndKeepsItsExceptionFromThePage) {
  StandalonePage page;
  // A named getter and an index getter both throw, while fine is a plain data property for
  // contrast.
  page.Run("var o = {get named() { throw new Error('named broke'); }, fine: 1};"
           "Object.defineProperty(o, 0, {get: function () { throw new Error('index broke'); }});");
  CefRefPtr<RecordingHandler> handler = new RecordingHandler;
  {
    Entered entered(page.context());
    CefRefPtr<CefV8Value> o = page.Run("o");
    // The throwing getter gives a null value, and its exception is kept on o.
    EXPECT_FALSE(o->GetValue("named"));
    ASSERT_TRUE(o->HasException());
    EXPECT_NE(std::string::npos, o->GetException()->GetMessage().ToString().find("named broke"));
    EXPECT_FALSE(o->GetValue(0));
    // The later failed read replaces the exception kept on o with its own.
    EXPECT_NE(std::string::npos, o->GetException()->GetMessage().ToString().find("index broke"));
    EXPECT_EQ(1, o->GetValue("fine")->GetIntValue());
    // Neither failed read leaves an exception pending in the context.
    EXPECT_FALSE(page.context()->PendingException());

    // A native function that reads such a getter and returns normally.
    page.context()->GetGlobal()->SetValue("read", CefV8Value::CreateFunction("read", handler.get()),
                                          V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // Takes the handler's "getter" branch: reading o.named throws inside the native body, yet the
  // page receives "done" and no Error.
  EXPECT_EQ("\"done\"", page.Json("read('getter', o)"));
  // The page still evaluates normally, so nothing was left pending after the call.
  EXPECT_EQ("2", page.Json("1 + 1"));
}

// Short calls and long ones reach native code by different ways; both must
// hand over every argument, an explicit undefined too, and the call's own receiver.
TEST(V8Value, NativeFunctionGetsEveryArgumentAndTheReceiverOfEachCall) {
  StandalonePage page;
  CefRefPtr<RecordingHandler> handler = BindEcho(page);
  // values holds one value of each kind, an explicit undefined among them; other.echo is the same
  // function reached through another object.
  page.Run("var values = [7, 'b', undefined, {}, [5], function () {}], other = { echo: holder.echo };");
  // The native function reports a length of 0, whatever arguments it is given.
  EXPECT_EQ("0", page.Json("holder.echo.length"));
  struct Call {
    const char* script;
    size_t count;  // the first `count` of `values`
    const char* receiver;
  };
  // Direct calls of 0 to 4 arguments alternate their receiver, and apply passes all six values
  // with other as this.
  const Call calls[] = {
      {"holder.echo()", 0, "holder"},
      {"other.echo(values[0])", 1, "other"},
      {"holder.echo(values[0], values[1])", 2, "holder"},
      {"other.echo(values[0], values[1], values[2])", 3, "other"},
      {"holder.echo(values[0], values[1], values[2], values[3])", 4, "holder"},
      {"holder.echo.apply(other, values)", 6, "other"},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.script);
    // Cleared so that index 0 holds this call's record.
    handler->argument_lists.clear();
    handler->receivers.clear();
    page.Run(call.script);
    ASSERT_EQ(1u, handler->argument_lists.size());
    const CefV8ValueList& arguments = handler->argument_lists[0];
    ASSERT_EQ(call.count, arguments.size());
    for (size_t i = 0; i < call.count; ++i) {
      // Each argument must be the very value from values, compared by identity.
      EXPECT_TRUE(arguments[i]->IsSame(page.Run("values[" + std::to_string(i) + "]"))) << i;
    }
    EXPECT_TRUE(handler->receivers[0]->IsSame(page.Run(call.receiver)));
  }
}

TEST(V8Context, AReleasedContextCannotBeEnteredAndItsFunctionsThrow) {
  StandalonePage page;
  CefRefPtr<RecordingHandler> handler = new RecordingHandler;
  {
    Entered entered(page.context());
    page.context()->GetGlobal()->SetValue("echo", CefV8Value::CreateFunction("echo", handler.get()),
                                          V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // Taken while the page is alive, so the function value outlives its context.
  CefRefPtr<CefV8Value> echo = page.Run("echo");
  page.Release();
  EXPECT_FALSE(page.context()->IsValid());
  // A released context can neither be entered nor evaluate, and calling its function fails without
  // ever running the handler.
  EXPECT_FALSE(page.context()->Enter());
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_FALSE(page.context()->Eval("1", result, exception));
  EXPECT_FALSE(echo->ExecuteFunction(nullptr, {}));
  EXPECT_TRUE(handler->names.empty());
}

class SumHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    // Any name but sum sets the exception text "unknown <name>", which the page sees thrown, as
    // calc.other() shows.
    if (name != "sum") {
      exception = "unknown " + name.ToString();
      return true;
    }
    int total = 0;
    // Adds each argument's int value: sum(2, 3) gives 5.
    for (const auto& argument : arguments) total += argument->GetIntValue();
    retval = CefV8Value::CreateInt(total);
    return true;
  }
  IMPLEMENT_REFCOUNTING(SumHandler);
};

TEST(V8Extension, NativeDeclarationsAreBoundPerContextAndVarsStayGlobal) {
  // Cleared first so that the registration of "v8/test" starts from an empty registry.
  engine::UnregisterExtensions();
  ASSERT_TRUE(CefRegisterExtension("v8/test",
                                   "var calc;\n"
                                   "if (!calc) calc = {};\n"
                                   "(function () {\n"
                                   "  calc.sum = function (a, b) { native function sum(); return sum(a, b); };\n"
                                   "  calc.other = function () { native function other(); return other(); };\n"
                                   "})();\n",
                                   new SumHandler));
  // A second registration under the same name is refused.
  EXPECT_FALSE(CefRegisterExtension("v8/test", "", new SumHandler));
  engine::RenderProcess process(nullptr);
  StandalonePage first(&process);
  StandalonePage second(&process);
  EXPECT_EQ("5", first.Json("calc.sum(2, 3)"));
  EXPECT_EQ("unknown other", first.Throws("calc.other()"));
  // The native declaration sum exists only inside the body of calc.sum, not as a global of the
  // page.
  EXPECT_EQ("\"undefined\"", first.Json("typeof sum"));
  // No helper property of that name can be seen on the page's global, neither by its keys nor by
  // the in operator.
  EXPECT_EQ("false", first.Json("Object.keys(this).indexOf('__breltExtensionNatives') >= 0 || "
                                "'__breltExtensionNatives' in this"));
  // Each context has its own object.
  first.Run("calc.sum = null;");
  EXPECT_EQ("7", second.Json("calc.sum(3, 4)"));
  // Removed so that later tests start without this extension.
  engine::UnregisterExtensions();
}

TEST(RendererThread, TasksPostedFromAnyThreadRunOnTheRendererThreadInOrder) {
  engine::RegisterRendererThread();
  std::vector<int> order;
  std::vector<bool> on_renderer;
  // The worker posts three tasks, each recording its index and whether it ran on the renderer
  // thread.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(CefPostTask(TID_RENDERER, engine::MakeTask([&, i] {
        order.push_back(i);
        on_renderer.push_back(CefCurrentlyOn(TID_RENDERER));
      })));
    }
    // The worker itself is not the renderer thread.
    EXPECT_FALSE(CefCurrentlyOn(TID_RENDERER));
  });
  // Joined first, so all three tasks are posted before any pumping starts.
  worker.join();
  // Pumping on this thread runs the posted tasks until all three have recorded.
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
  EXPECT_EQ((std::vector<bool>{true, true, true}), on_renderer);
  engine::UnregisterRendererThread();
}

// A runner whose thread runs each task and lets it go before PostTask returns:
// what the task holds is released on that thread, never on the poster's.
class RunAtOnceOnItsThread : public engine::TaskRunner {
 public:
  // The task is moved into a new thread that runs it and drops it, and the join means both are
  // done before PostTask returns.
  void PostTask(CefRefPtr<CefTask> task) override {
    std::thread([held = std::move(task)]() mutable {
      held->Execute();
      held = nullptr;
    }).join();
  }
  // Never claims the current thread.
  bool RunsTasksOnCurrentThread() const override { return false; }
};

TEST(PostTask, ThePosterKeepsNoReferenceToThePostedTask) {
  engine::RegisterTaskRunner(TID_IO, std::make_shared<RunAtOnceOnItsThread>());
  // Writes the id of the thread its destructor runs on.
  struct Witness {
    explicit Witness(std::thread::id* released_on) : released_on(released_on) {}
    ~Witness() { *released_on = std::this_thread::get_id(); }
    std::thread::id* released_on;
  };
  std::thread::id released_on;
  auto witness = std::make_shared<Witness>(&released_on);
  // The witness is moved into the task, so the task holds its only reference.
  EXPECT_TRUE(CefPostTask(TID_IO, engine::MakeTask([held = std::move(witness)] {})));
  // Already set when CefPostTask returns, so the witness was destroyed during the post.
  EXPECT_NE(std::thread::id(), released_on);
  // The release happened off this thread, so the poster kept no reference of its own.
  EXPECT_NE(std::this_thread::get_id(), released_on);
  // Removes the runner so later tests do not post through it.
  engine::RegisterTaskRunner(TID_IO, nullptr);
}

}  // namespace
