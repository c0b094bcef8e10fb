// Process messages packed for WebKit user messages keep every type, nesting
// and text, and a foreign variant is refused instead of misread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/ipc/user_message_codec.h"

namespace {

CefRefPtr<CefProcessMessage> RoundTrip(const CefProcessMessage& message) {
  GVariant* packed = g_variant_ref_sink(engine::ProcessMessageToVariant(message));
  // Through the serialised bytes, as between processes.
  GVariant* sent = g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), g_variant_get_data_as_bytes(packed), FALSE);
  g_variant_ref_sink(sent);
  CefRefPtr<CefProcessMessage> received = engine::ProcessMessageFromVariant(sent);
  g_variant_unref(sent);
  g_variant_unref(packed);
  return received;
}

TEST(UserMessageCodec, EveryEntryTypeAndNestingSurvives) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("any name");
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetInt(0, -7);
  arguments->SetDouble(1, 2.5);
  arguments->SetBool(2, true);
  arguments->SetString(3, "\xE2\x82\xAC path/with \"quotes\"");
  arguments->SetNull(4);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 3);
  CefRefPtr<CefListValue> innermost = CefListValue::Create();
  innermost->SetString(0, "deep");
  inner->SetList(1, innermost);
  arguments->SetList(5, inner);
  arguments->SetList(6, CefListValue::Create());

  CefRefPtr<CefProcessMessage> received = RoundTrip(*message);
  ASSERT_TRUE(received);
  EXPECT_EQ("any name", received->GetName().ToString());
  CefRefPtr<CefListValue> got = received->GetArgumentList();
  ASSERT_EQ(7u, got->GetSize());
  EXPECT_EQ(VTYPE_INT, got->GetType(0));
  EXPECT_EQ(-7, got->GetInt(0));
  EXPECT_EQ(VTYPE_DOUBLE, got->GetType(1));
  EXPECT_EQ(2.5, got->GetDouble(1));
  EXPECT_EQ(VTYPE_BOOL, got->GetType(2));
  EXPECT_TRUE(got->GetBool(2));
  EXPECT_EQ("\xE2\x82\xAC path/with \"quotes\"", got->GetString(3).ToString());
  EXPECT_EQ(VTYPE_NULL, got->GetType(4));
  ASSERT_EQ(VTYPE_LIST, got->GetType(5));
  EXPECT_EQ(3, got->GetList(5)->GetInt(0));
  EXPECT_EQ("deep", got->GetList(5)->GetList(1)->GetString(0).ToString());
  ASSERT_EQ(VTYPE_LIST, got->GetType(6));
  EXPECT_EQ(0u, got->GetList(6)->GetSize());
}

TEST(UserMessageCodec, ForeignVariantsAreRefusedOrReadAsNull) {
  GVariant* wrong = g_variant_ref_sink(g_variant_new("(ss)", "choosefile", "id"));
  EXPECT_FALSE(engine::ProcessMessageFromVariant(wrong));
  g_variant_unref(wrong);
  EXPECT_FALSE(engine::ProcessMessageFromVariant(nullptr));
  // Bytes that no sender makes: not GVariant's normal form of the type.
  static const char kGarbage[] = "choosefile\0\xff\xff\xff";
  GVariant* garbage = g_variant_ref_sink(
      g_variant_new_from_data(G_VARIANT_TYPE("(sav)"), kGarbage, sizeof kGarbage, FALSE, nullptr, nullptr));
  EXPECT_FALSE(engine::ProcessMessageFromVariant(garbage));
  g_variant_unref(garbage);

  // An entry of a type that lists do not hold arrives as null.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&builder, "v", g_variant_new_uint64(5));
  g_variant_builder_add(&builder, "v", g_variant_new_int32(6));
  GVariant* list = g_variant_ref_sink(g_variant_builder_end(&builder));
  CefRefPtr<CefListValue> decoded = engine::ListFromVariant(list);
  g_variant_unref(list);
  ASSERT_EQ(2u, decoded->GetSize());
  EXPECT_EQ(VTYPE_NULL, decoded->GetType(0));
  EXPECT_EQ(6, decoded->GetInt(1));
}

TEST(UserMessageCodec, TextThatIsNotUtf8IsMendedNotDropped) {
  // A byte that is not UTF-8, and a NUL, which a GVariant string cannot hold.
  for (const std::string& sent : {std::string("ok\xFFok", 5), std::string("ok\0ok", 5)}) {
    SCOPED_TRACE(sent.size() > 2 && sent[2] == '\0' ? "NUL" : "0xFF");
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
    message->GetArgumentList()->SetString(0, sent);
    CefRefPtr<CefProcessMessage> received = RoundTrip(*message);
    ASSERT_TRUE(received);
    const std::string text = received->GetArgumentList()->GetString(0).ToString();
    EXPECT_EQ("ok", text.substr(0, 2));
    EXPECT_EQ("ok", text.substr(text.size() - 2));
    EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr));
    EXPECT_EQ("ok\xEF\xBF\xBDok", text);  // the bad byte became U+FFFD, the tail is kept
  }
}

TEST(UserMessageCodec, ANameDiffersFromAnotherWheneverItsTextDoes) {
  // A NUL must not cut "choosefile" out of a longer name.
  CefRefPtr<CefProcessMessage> received =
      RoundTrip(*CefProcessMessage::Create(std::string("choosefile\0tail", 15)));
  ASSERT_TRUE(received);
  EXPECT_EQ("choosefile\xEF\xBF\xBDtail", received->GetName().ToString());
}

// GLib's own packing of a list, each entry boxed as a variant.
GVariant* BoxedByGLib(const CefListValue& list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < list.GetSize(); ++i) {
    GVariant* value = nullptr;
    switch (list.GetType(i)) {
      case VTYPE_BOOL: value = g_variant_new_boolean(list.GetBool(i)); break;
      case VTYPE_INT: value = g_variant_new_int32(list.GetInt(i)); break;
      case VTYPE_DOUBLE: value = g_variant_new_double(list.GetDouble(i)); break;
      case VTYPE_STRING: value = g_variant_new_string(list.GetString(i).c_str()); break;
      case VTYPE_LIST: value = BoxedByGLib(*list.GetList(i)); break;
      default: value = g_variant_new_tuple(nullptr, 0); break;
    }
    g_variant_builder_add(&builder, "v", value);
  }
  return g_variant_builder_end(&builder);
}

CefRefPtr<CefListValue> ListOf(std::initializer_list<std::string> texts) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (const std::string& text : texts) list->SetString(list->GetSize(), text);
  return list;
}

void CopyEntries(const CefListValue& from, CefListValue& to) {
  for (size_t i = 0; i < from.GetSize(); ++i) {
    switch (from.GetType(i)) {
      case VTYPE_BOOL: to.SetBool(i, from.GetBool(i)); break;
      case VTYPE_INT: to.SetInt(i, from.GetInt(i)); break;
      case VTYPE_DOUBLE: to.SetDouble(i, from.GetDouble(i)); break;
      case VTYPE_STRING: to.SetString(i, from.GetString(i)); break;
      case VTYPE_LIST: to.SetList(i, from.GetList(i)); break;
      default: to.SetNull(i); break;
    }
  }
}

TEST(UserMessageCodec, PackedBytesAreThoseGLibMakesOfTheSameValue) {
  // Every entry type, nesting, and sizes on both sides of each width of
  // GVariant's framing offsets (1, 2 and 4 bytes).
  CefRefPtr<CefListValue> every = CefListValue::Create();
  every->SetInt(0, -7);
  every->SetDouble(1, 2.5);
  every->SetBool(2, true);
  every->SetString(3, "\xE2\x82\xAC text");
  every->SetNull(4);
  CefRefPtr<CefListValue> nested = ListOf({"deep"});
  nested->SetList(1, CefListValue::Create());
  nested->SetInt(2, 3);
  every->SetList(5, nested);
  every->SetBool(6, false);
  const struct {
    const char* what;
    std::string name;
    CefRefPtr<CefListValue> arguments;
  } cases[] = {
      {"no arguments", "m", CefListValue::Create()},
      {"an update answer", "updateRt", ListOf({std::string(36, '7')})},
      {"every type", "every", every},
      {"just under 2-byte offsets", "n", ListOf({std::string(230, 'a')})},
      {"2-byte offsets", "n", ListOf({std::string(300, 'a'), "b"})},
      {"a long name", std::string(400, 'n'), ListOf({"x"})},
      {"just under 4-byte offsets", "n", ListOf({std::string(65000, 'a')})},
      {"4-byte offsets", "n", ListOf({std::string(70000, 'a'), std::string(10, 'b')})},
      {"a nested list with 4-byte offsets", "n", ListOf({})},
  };
  CefRefPtr<CefListValue> inner_large = ListOf({std::string(70000, 'c')});
  cases[8].arguments->SetList(0, inner_large);
  cases[8].arguments->SetBool(1, true);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(test.name);
    CopyEntries(*test.arguments, *message->GetArgumentList());
    GVariant* expected =
        g_variant_ref_sink(g_variant_new("(s@av)", test.name.c_str(), BoxedByGLib(*test.arguments)));
    GVariant* packed = g_variant_ref_sink(engine::ProcessMessageToVariant(*message));
    ASSERT_TRUE(packed);
    EXPECT_TRUE(g_variant_is_normal_form(packed));
    ASSERT_EQ(g_variant_get_size(expected), g_variant_get_size(packed));
    EXPECT_EQ(0, memcmp(g_variant_get_data(expected), g_variant_get_data(packed), g_variant_get_size(packed)));
    GVariant* list = g_variant_ref_sink(engine::ListToVariant(*test.arguments));
    GVariant* expected_list = g_variant_get_child_value(expected, 1);
    EXPECT_TRUE(g_variant_equal(expected_list, list));
    g_variant_unref(expected_list);
    g_variant_unref(list);
    g_variant_unref(packed);
    g_variant_unref(expected);
  }
}

// A list holding `depth` levels of lists (the argument list is the first).
CefRefPtr<CefProcessMessage> NestedMessage(int depth) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("deep");
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  for (int level = 1; level < depth; ++level) {
    CefRefPtr<CefListValue> inner = CefListValue::Create();
    list->SetList(0, inner);
    list = inner;
  }
  list->SetString(0, "bottom");
  return message;
}

int DepthOf(CefRefPtr<CefListValue> list) {
  int depth = 1;
  for (; list->GetType(0) == VTYPE_LIST; list = list->GetList(0)) ++depth;
  return list->GetString(0) == "bottom" ? depth : -depth;
}

TEST(UserMessageCodec, TheDeepestListsAMessageCarriesArriveWholeAndDeeperOnesAreNotSent) {
  CefRefPtr<CefProcessMessage> received = RoundTrip(*NestedMessage(engine::kMaxMessageListDepth));
  ASSERT_TRUE(received);
  EXPECT_EQ(engine::kMaxMessageListDepth, DepthOf(received->GetArgumentList()));
  EXPECT_FALSE(engine::ProcessMessageToVariant(*NestedMessage(engine::kMaxMessageListDepth + 1)));
}

TEST(UserMessageCodec, LargeListsDecodeInLinearTimeAndOverLargeOnesAreRefused) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("big");
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  const int count = 400000;
  list->SetSize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) list->SetInt(static_cast<size_t>(i), i);
  // Quadratic decoding takes a minute here; linear decoding a fraction of a second.
  const auto start = std::chrono::steady_clock::now();
  CefRefPtr<CefProcessMessage> received = RoundTrip(*message);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_TRUE(received);
  ASSERT_EQ(static_cast<size_t>(count), received->GetArgumentList()->GetSize());
  EXPECT_EQ(count - 1, received->GetArgumentList()->GetInt(count - 1));

  // One entry more than a message carries, counting nested lists, is not
  // sent, and refused when it comes from elsewhere.
  list->SetSize(engine::kMaxMessageEntries);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 1);
  list->SetList(0, nested);
  EXPECT_FALSE(engine::ProcessMessageToVariant(*message));
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i <= engine::kMaxMessageEntries; ++i) g_variant_builder_add(&builder, "v", g_variant_new_int32(1));
  GVariant* packed = g_variant_ref_sink(g_variant_new("(s@av)", "big", g_variant_builder_end(&builder)));
  EXPECT_FALSE(engine::ProcessMessageFromVariant(packed));
  g_variant_unref(packed);
}

}  // namespace
