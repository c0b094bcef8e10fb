// The web process's own work in one round trip of brelt.updateRt (the
// native call, the request packed, the reply read, the {suc, info} answer to
// the page's callback) against the same work of the bare extension
// (bare_message_extension.cpp), both in this process on standalone
// JavaScriptCore contexts: what WebKit's messaging and the browser do in
// between is the same for both and is left out (BrowserWork stands in for it).
//
//   roundtrip_cost_bench [CALLS] [brelt|bare]
//
// Without a side it times both, alternating, and prints microseconds per
// round trip. With one side it only runs it, for an instruction count that
// the machine's load does not change: run it under
// valgrind --tool=callgrind for two numbers of calls and divide the
// difference of the totals, less BrowserWork's inclusive cost, by the
// difference of the calls.
#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/common/command_line.h"
#include "engine/ipc/user_message_codec.h"
#include "engine/renderer/render_process.h"
#include "engine/renderer/renderer_thread.h"
#include "services/app_paths.h"
#include "shell/renderer/client_app_renderer.h"
#include "shell/renderer/trusted_pages.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr char kInfo[] = "updateRt is not available in this build";

// What WebKit and the browser do between the two sends, the same for both
// sides: the request's bytes read back, the reply made from its id (as a
// process message "(sav)" for brelt, "(sbs)" for the bare extension) and
// delivered as bytes. Its inclusive cost is taken off an instruction count.
__attribute__((noinline)) GVariant* BrowserWork(GVariant* request, bool process_message) {
  GBytes* bytes = g_variant_get_data_as_bytes(request);
  GVariant* received = g_variant_ref_sink(g_variant_new_from_bytes(g_variant_get_type(request), bytes, FALSE));
  g_bytes_unref(bytes);
  GVariant* reply;
  if (process_message) {
    GVariant* arguments = g_variant_get_child_value(received, 1);
    GVariant* boxed_id = g_variant_get_child_value(arguments, 0);
    GVariant* id = g_variant_get_variant(boxed_id);
    GVariant* entries[] = {g_variant_new_variant(id),
                           g_variant_new_variant(g_variant_new_boolean(FALSE)),
                           g_variant_new_variant(g_variant_new_string(kInfo))};
    g_variant_unref(id);
    g_variant_unref(boxed_id);
    g_variant_unref(arguments);
    GVariant* parts[] = {g_variant_new_string("updateRt"), g_variant_new_array(G_VARIANT_TYPE_VARIANT, entries, 3)};
    reply = g_variant_ref_sink(g_variant_new_tuple(parts, 2));
  } else {
    reply = g_variant_ref_sink(g_variant_new("(sbs)", g_variant_get_string(received, nullptr), FALSE, kInfo));
  }
  g_variant_unref(received);
  bytes = g_variant_get_data_as_bytes(reply);
  GVariant* arrived = g_variant_ref_sink(g_variant_new_from_bytes(g_variant_get_type(reply), bytes, FALSE));
  g_bytes_unref(bytes);
  g_variant_unref(reply);
  return arrived;
}

// Packs each request as the page end does; the browser's replies wait in a queue.
class AnsweringEnd : public engine::BrowserEnd {
 public:
  bool SendToBrowser(CefRefPtr<CefProcessMessage> message) override {
    GVariant* packed = g_variant_ref_sink(engine::ProcessMessageToVariant(*message));
    g_variant_get_data(packed);  // WebKit serialises it to send it
    replies.push_back(BrowserWork(packed, true));
    g_variant_unref(packed);
    return true;
  }
  std::deque<GVariant*> replies;
};

// A bare call waiting for its reply.
struct BareCall {
  JSCValue* callback;
  GVariant* reply;
};
std::deque<BareCall> g_bare_calls;

// As bare_message_extension.cpp's roundTrip.

void BareRoundTrip(JSCValue* callback, gpointer) {
  static unsigned long next_id = 0;
  gchar* id = g_strdup_printf("%036lu", ++next_id);
  GVariant* request = g_variant_ref_sink(g_variant_new_string(id));
  g_free(id);
  g_bare_calls.push_back({JSC_VALUE(g_object_ref(callback)), BrowserWork(request, false)});
  g_variant_unref(request);
}

// As bare_message_extension.cpp's OnReply.
void BareReply(const BareCall& call) {
  gboolean suc = FALSE;
  const char* info = "";
  g_variant_get(call.reply, "(&sb&s)", nullptr, &suc, &info);
  JSCContext* context = jsc_value_get_context(call.callback);
  JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* suc_value = jsc_value_new_boolean(context, suc);
  JSCValue* info_value = jsc_value_new_string(context, info);
  jsc_value_object_set_property(answer, "suc", suc_value);
  jsc_value_object_set_property(answer, "info", info_value);
  JSCValue* returned = jsc_value_function_call(call.callback, JSC_TYPE_VALUE, answer, G_TYPE_NONE);
  g_object_unref(returned);
  g_object_unref(info_value);
  g_object_unref(suc_value);
  g_object_unref(answer);
  g_variant_unref(call.reply);
  g_object_unref(call.callback);
}

// The page's loop: each answer makes the next call; `got` counts the answers.
std::string Loop(const std::string& call, long calls) {
  return "var left = " + std::to_string(calls) + ", got = 0;"
         "function next(r) { if (r && r.info) ++got; if (left-- > 0) " + call + "; } next();";
}

// Runs `calls` round trips through the bare extension's functions; the answers.
int RunBare(long calls) {
  JSCContext* jsc = jsc_context_new();
  JSCValue* bare = jsc_value_new_object(jsc, nullptr, nullptr);
  JSCValue* function = jsc_value_new_function(jsc, "roundTrip", G_CALLBACK(BareRoundTrip), nullptr, nullptr,
                                               G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  jsc_value_object_set_property(bare, "roundTrip", function);
  jsc_context_set_value(jsc, "bare", bare);
  g_object_unref(jsc_context_evaluate(jsc, Loop("bare.roundTrip(next)", calls).c_str(), -1));
  while (!g_bare_calls.empty()) {
    BareCall call = g_bare_calls.front();
    g_bare_calls.pop_front();
    BareReply(call);
  }
  JSCValue* got = jsc_context_evaluate(jsc, "got", -1);
  const int answers = jsc_value_to_int32(got);
  g_object_unref(got);
  g_object_unref(function);
  g_object_unref(bare);
  g_object_unref(jsc);
  return answers;
}

// brelt's renderer as in the web process: the application object, a trusted
// local page of a program folder, the native object bound into its context.
class BreltRenderer {
 public:
  BreltRenderer() : app_(new ClientAppRenderer), process_(app_.get()) {
    std::ofstream(folder_ / "page.html") << "<!DOCTYPE html>";
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(std::vector<std::string>{folder_ / "brelt", "--localurl=/page.html"});
    engine::SetGlobalCommandLine(command_line);
    AppPaths::SetRoot(folder_ / "brelt");
    engine::RegisterRendererThread();
    process_.SetExtensionFilter(IsTrustedContext);
    process_.Start();
  }

  // Runs `calls` round trips in a new page; the answers.
  int Run(long calls) {
    CefRefPtr<engine::RenderBrowser> browser = new engine::RenderBrowser(1, false, end_);
    CefRefPtr<engine::RenderFrame> frame = new engine::RenderFrame(browser, true, "file://" + (folder_ / "page.html"));
    JSCContext* jsc = jsc_context_new();
    CefRefPtr<CefV8Context> context = process_.CreateContext(browser, frame, jsc);
    g_object_unref(jsc_context_evaluate(jsc, Loop("brelt.updateRt(next)", calls).c_str(), -1));
    while (!end_->replies.empty()) {
      GVariant* reply = end_->replies.front();
      end_->replies.pop_front();
      // As the web process takes a message from the browser.
      CefRefPtr<CefProcessMessage> message = engine::ProcessMessageFromVariant(reply);
      g_variant_unref(reply);
      process_.DeliverMessage(browser, message);
    }
    JSCValue* got = jsc_context_evaluate(jsc, "got", -1);
    const int answers = jsc_value_to_int32(got);
    g_object_unref(got);
    process_.ReleaseContext(context);
    g_object_unref(jsc);
    return answers;
  }

 private:
  brelt_test::TempFolder folder_;
  CefRefPtr<ClientAppRenderer> app_;
  engine::RenderProcess process_;
  std::shared_ptr<AnsweringEnd> end_ = std::make_shared<AnsweringEnd>();
};

// Microseconds per round trip of one run of `run`.
template <class Run>
double MicrosecondsPerCall(long calls, Run run) {
  const auto start = std::chrono::steady_clock::now();
  if (run(calls) != calls) throw std::runtime_error("a round trip went unanswered");
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::atol(argv[1]) : 20000;
  const std::string side = argc > 2 ? argv[2] : "";
  BreltRenderer brelt;
  if (side == "brelt" || side == "bare") {
    const int answers = side == "brelt" ? brelt.Run(calls) : RunBare(calls);
    std::cout << side << ": " << answers << " answers" << std::endl;
    return answers == calls ? 0 : 1;
  }
  std::vector<double> brelt_times, bare_times;
  for (int round = 0; round < 7; ++round) {
    brelt_times.push_back(MicrosecondsPerCall(calls, [&](long n) { return brelt.Run(n); }));
    bare_times.push_back(MicrosecondsPerCall(calls, RunBare));
  }
  std::cout << "web-process work per round trip, median of 7 rounds of " << calls << " calls (microseconds)\n"
            << "brelt.updateRt:             " << Median(brelt_times) << "\n"
            << "bare user message's work:   " << Median(bare_times) << "\n"
            << "  ratio (bare / brelt time): " << Median(bare_times) / Median(brelt_times) << std::endl;
  return 0;
}
