// The message API "v8/app": the conversions of its arrays, its exception
// text, and the message-callback map per name and browser.
#include <gtest/gtest.h>

#include <string>

#include "engine/common/process_message.h"
#include "engine/renderer/v8_context.h"
#include "shell/renderer/list_conversions.h"
#include "tests/support/renderer/renderer_fixture.h"

namespace {

using brelt_test::Entered;
using brelt_test::RendererTest;

class MessageApi : public RendererTest {};

// The call with a twelve-entry array shows how each JS value type is converted: integers stay
// ints, 2.5 stays a double, nested arrays become lists, and objects, null, undefined and functions
// all arrive as NULL. -0 and 4294967296 arrive as doubles, since neither fits an int exactly. The
// second and third calls have no array, or something other than an array, after the name; each is
// still sent, with an empty argument list.
TEST_F(MessageApi, SendMessageConvertsTheArrayEntryByEntry) {
  auto page = OpenPage();
  page->Run("app.sendMessage('convert', [1, 'text', true, 2.5, [3, [4.5]], {}, null, undefined, "
            "function () {}, -0, 4294967296, []]);");
  page->Run("app.sendMessage('only a name');");
  page->Run("app.sendMessage('not an array', 'text');");
  // None of the three calls throws, so each one leaves exactly one message in the record of sent
  // messages.
  ASSERT_EQ(3u, page->end().sent.size());

  CefRefPtr<CefListValue> list = page->end().sent[0]->GetArgumentList();
  struct Expected {
    CefValueType type;
    const char* text;
  };
  // Row i of this table matches entry i of the JS array sent above, so the size check first proves
  // that no entry was dropped or merged.
  const Expected expected[] = {{VTYPE_INT, "1"},    {VTYPE_STRING, "text"}, {VTYPE_BOOL, "true"},
                               {VTYPE_DOUBLE, "2.5"}, {VTYPE_LIST, ""},       {VTYPE_NULL, ""},
                               {VTYPE_NULL, ""},     {VTYPE_NULL, ""},       {VTYPE_NULL, ""},
                               {VTYPE_DOUBLE, "-0"}, {VTYPE_DOUBLE, "4294967296"}, {VTYPE_LIST, ""}};
  ASSERT_EQ(std::size(expected), list->GetSize());
  for (size_t i = 0; i < list->GetSize(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].type, list->GetType(i));
  }
  EXPECT_EQ(1, list->GetInt(0));
  EXPECT_EQ("text", list->GetString(1).ToString());
  EXPECT_TRUE(list->GetBool(2));
  EXPECT_EQ(2.5, list->GetDouble(3));
  // [3, [4.5]] keeps its shape: a list of two, holding an int and then a one-entry list with the
  // double.
  CefRefPtr<CefListValue> nested = list->GetList(4);
  ASSERT_EQ(2u, nested->GetSize());
  EXPECT_EQ(VTYPE_INT, nested->GetType(0));
  EXPECT_EQ(3, nested->GetInt(0));
  EXPECT_EQ(4.5, nested->GetList(1)->GetDouble(0));
  // 4294967296 is 2^32, past the 32-bit int range, so it survives only as an exact double.
  EXPECT_EQ(4294967296.0, list->GetDouble(10));
  EXPECT_EQ(0u, list->GetList(11)->GetSize());

  EXPECT_EQ("only a name", page->end().sent[1]->GetName().ToString());
  EXPECT_EQ(0u, page->end().sent[1]->GetArgumentList()->GetSize());
  EXPECT_EQ(0u, page->end().sent[2]->GetArgumentList()->GetSize());
}

TEST_F(MessageApi, ListsBecomeArraysOfTheSameShape) {
  auto page = OpenPage();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetBool(0, false);
  list->SetInt(1, -4);
  list->SetDouble(2, 0.25);
  list->SetString(3, "\xE2\x82\xAC");
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 7);
  nested->SetNull(1);
  list->SetList(4, nested);
  list->SetNull(5);
  Entered entered(page->context());
  // V8ArrayFromList fills an array the caller has already created, so the array is sized to the
  // list before the call; the page must be entered for V8 values to be created.
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
  V8ArrayFromList(list, array);
  page->context()->GetGlobal()->SetValue("converted", array, V8_PROPERTY_ATTRIBUTE_NONE);
  // Every type maps back: a nested list becomes a nested array and NULL becomes null, so the JSON
  // reads like the list it came from.
  EXPECT_EQ("[false,-4,0.25,\"\xE2\x82\xAC\",[7,null],null]", page->Json("converted"));
}

TEST_F(MessageApi, BadArgumentsThrowTheTextAndChangeNothing) {
  auto page = OpenPage();
  // Each call misses a non-empty string name, a function callback or a name to remove, and all
  // give the same exception text.
  const char* calls[] = {
      "app.sendMessage('')",
      "app.sendMessage(5, [])",
      "app.sendMessage()",
      "app.setMessageCallback('name')",
      "app.setMessageCallback('name', 'not a function')",
      "app.setMessageCallback(1, function () {})",
      "app.removeMessageCallback()",
      "app.removeMessageCallback(3)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    EXPECT_EQ("Invalid method arguments", page->Throws(call));
  }
  EXPECT_TRUE(page->end().sent.empty());
  // None of the bad setMessageCallback calls registered anything, so removing 'name' finds no
  // entry and returns false.
  EXPECT_EQ("false", page->Json("app.removeMessageCallback('name')"));
}

TEST_F(MessageApi, CallbacksAreKeptPerNameAndBrowserUntilRemovedOrReleased) {
  auto main_frame = OpenPage();
  auto sub_frame = main_frame->Sibling(brelt_test::ProgramPageUrl("frame.html"));
  main_frame->Run("app.setMessageCallback('news', function () { return 'first'; });");
  main_frame->Run("app.setMessageCallback('news', function () { return 'second'; });");
  // One key per name and browser: the sub-frame's registration is ignored,
  // and its removal removes the main frame's entry.
  sub_frame->Run("app.setMessageCallback('news', function () {});");
  EXPECT_EQ("true", sub_frame->Json("app.removeMessageCallback('news')"));
  // One removal from the sub-frame emptied the key that both main-frame registrations shared, so
  // nothing is left for the main frame to remove.
  EXPECT_EQ("false", main_frame->Json("app.removeMessageCallback('news')"));

  // A released context takes its entries with it; another context's stay.
  main_frame->Run("app.setMessageCallback('a', function () {});");
  sub_frame->Run("app.setMessageCallback('b', function () {});");
  // Releasing the main frame's context drops 'a' even though the sub-frame belongs to the same
  // browser. 'b' was registered by the sub-frame's own context, so it survives.
  main_frame->Release();
  EXPECT_EQ("false", sub_frame->Json("app.removeMessageCallback('a')"));
  EXPECT_EQ("true", sub_frame->Json("app.removeMessageCallback('b')"));
}

TEST_F(MessageApi, BrowserMessagesGoToTheRenderDelegateNotToTheCallbacks) {
  auto page = OpenPage();
  page->Run("var heard = 0; app.setMessageCallback('ping', function () { heard++; return true; });");
  // A message from the browser process does not reach the page's callbacks: 'heard' stays 0.
  Deliver(*page, CefProcessMessage::Create("ping"));
  EXPECT_EQ("0", page->Json("heard"));
}

TEST_F(MessageApi, ArraysAMessageCannotCarryThrowAndSendNothing) {
  auto page = OpenPage();
  const std::string deepest = std::to_string(engine::kMaxMessageListDepth);
  const std::string too_many = std::to_string(engine::kMaxMessageEntries + 1);
  // With a depth limit of L, the loop from 1 to L wraps ['bottom'] L times, giving L+1 levels, one
  // too many. Sparse arrays count their holes as entries. The branching case holds itself twice.
  const std::string calls[] = {
      "var a = [1]; a.push(a); app.sendMessage('cyclic', a)",
      "var d = []; for (var i = 0; i < 100000; i++) d = [d]; app.sendMessage('deep', d)",
      "var d = ['bottom']; for (var i = 1; i <= " + deepest + "; i++) d = [d]; app.sendMessage('deep', d)",
      "var s = []; s.length = 1e7; app.sendMessage('sparse', s)",
      "var w = []; w.length = " + too_many + "; app.sendMessage('wide', w)",
      "var r = [1, 2]; r.push(r, r); app.sendMessage('branching', r)",
      // Lengths past 2^31 that a count of entries must not wrap round.
      "var h = []; h.length = 4294967295; app.sendMessage('longest', [0, h])",
      "var h = []; h.length = 2147483648; app.sendMessage('past int', [0, h])",
      "var h = []; h.length = 4294967295; app.sendMessage('longest', h)",
  };
  for (const std::string& call : calls) {
    SCOPED_TRACE(call);
    EXPECT_EQ("Invalid method arguments: the array nests deeper than " + deepest +
                  " levels (or holds itself) or has more than " + std::to_string(engine::kMaxMessageEntries) +
                  " entries",
              page->Throws(call));
  }
  // The whole array is rejected before sending, so no partial message leaks out.
  EXPECT_TRUE(page->end().sent.empty());

  // The deepest and the largest arrays that fit are sent whole.
  page->Run("var d = ['bottom']; for (var i = 1; i < " + deepest + "; i++) d = [d]; app.sendMessage('deep', d)");
  page->Run("var w = []; w.length = " + std::to_string(engine::kMaxMessageEntries) + "; app.sendMessage('wide', w)");
  ASSERT_EQ(2u, page->end().sent.size());
  CefRefPtr<CefListValue> list = page->end().sent[0]->GetArgumentList();
  int depth = 1;
  // depth starts at 1 for the top list and grows once for each nested first entry, until the
  // string at the bottom.
  for (; list->GetType(0) == VTYPE_LIST; list = list->GetList(0)) ++depth;
  EXPECT_EQ(engine::kMaxMessageListDepth, depth);
  EXPECT_EQ("bottom", list->GetString(0).ToString());
  // The holes of the wide array arrive as entries, so the count equals the limit exactly.
  EXPECT_EQ(engine::kMaxMessageEntries, page->end().sent[1]->GetArgumentList()->GetSize());
}

TEST_F(MessageApi, TextsAndNamesArriveWhole) {
  auto page = OpenPage();
  // The name and the first text each hold half of a surrogate pair; the second text holds an
  // embedded NUL.
  page->Run("app.sendMessage('choosefile\\uD800', ['x\\uDC00y', 'a\\u0000b'])");
  ASSERT_EQ(1u, page->end().sent.size());
  EXPECT_EQ("choosefile\xEF\xBF\xBD", page->end().sent[0]->GetName().ToString());
  EXPECT_EQ("x\xEF\xBF\xBDy", page->end().sent[0]->GetArgumentList()->GetString(0).ToString());
  // The three-byte string is built with its length, so the comparison covers the NUL and the 'b'
  // after it; a C-string would stop at the NUL.
  EXPECT_EQ(std::string("a\0b", 3), page->end().sent[0]->GetArgumentList()->GetString(1).ToString());
}

}  // namespace
