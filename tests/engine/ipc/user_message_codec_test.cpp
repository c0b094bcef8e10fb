// Process messages packed for WebKit user messages keep every type, nesting
// and text, and a foreign variant is refused instead of misread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/ipc/user_message_codec.h"

namespace {

// Packs the message, then rebuilds a variant from the serialised bytes with trusted set to FALSE,
// so the decoder meets the data as if from another process and GLib checks it for normal form.
CefRefPtr<CefProcessMessage> RoundTrip(const CefProcessMessage& message) {
  GVariant* packed = g_variant_ref_sink(engine::ProcessMessageToVariant(message));
  // Through the serialised bytes, as between processes.
  GVariant* sent = g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), g_variant_get_data_as_bytes(packed), FALSE);
  // Takes the floating reference so the unref below frees the variant.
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
  // The empty list at index 6 must arrive as an empty list, not as null.
  arguments->SetList(6, CefListValue::Create());

  CefRefPtr<CefProcessMessage> received = RoundTrip(*message);
  ASSERT_TRUE(received);
  EXPECT_EQ("any name", received->GetName().ToString());
  CefRefPtr<CefListValue> got = received->GetArgumentList();
  ASSERT_EQ(7u, got->GetSize());
  EXPECT_EQ(VTYPE_INT, got->GetType(0));
  EXPECT_EQ(-7, got->GetInt(0));
  EXPECT_EQ(VTYPE_DOUBLE, got->GetType(1));
  // Exact equality holds because 2.5 is exactly representable and a GVariant double keeps all 64
  // bits.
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
  // The name is a string as in a message, but the type is "(ss)", not "(sav)", so the decoder must
  // return null instead of reading it as a message.
  GVariant* wrong = g_variant_ref_sink(g_variant_new("(ss)", "choosefile", "id"));
  EXPECT_FALSE(engine::ProcessMessageFromVariant(wrong));
  g_variant_unref(wrong);
  EXPECT_FALSE(engine::ProcessMessageFromVariant(nullptr));
  // Bytes that no sender makes: not GVariant's normal form of the type.
  static const char kGarbage[] = "choosefile\0\xff\xff\xff";
  // sizeof counts the literal's closing NUL, so the whole array is handed to GLib, untrusted.
  GVariant* garbage = g_variant_ref_sink(
      g_variant_new_from_data(G_VARIANT_TYPE("(sav)"), kGarbage, sizeof kGarbage, FALSE, nullptr, nullptr));
  EXPECT_FALSE(engine::ProcessMessageFromVariant(garbage));
  g_variant_unref(garbage);

  // An entry of a type that lists do not hold arrives as null.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  // uint64 is a type the lists do not hold, so entry 0 becomes null while the int32 after it is
  // still read as entry 1.
  g_variant_builder_add(&builder, "v", g_variant_new_uint64(5));
  g_variant_builder_add(&builder, "v", g_variant_new_int32(6));
  GVariant* list = g_variant_ref_sink(g_variant_builder_end(&builder));
  CefRefPtr<CefListValue> decoded = engine::ListFromVariant(list);
  g_variant_unref(list);
  ASSERT_EQ(2u, decoded->GetSize());
  EXPECT_EQ(VTYPE_NULL, decoded->GetType(0));
  EXPECT_EQ(6, decoded->GetInt(1));
}

// Both cases send 5 bytes and receive 7: "ok", the three bytes of U+FFFD, then "ok".
TEST(UserMessageCodec, TextThatIsNotUtf8IsMendedNotDropped) {
  // A byte that is not UTF-8, and a NUL, which a GVariant string cannot hold.
  for (const std::string& sent : {std::string("ok\xFFok", 5), std::string("ok\0ok", 5)}) {
    // The third byte tells the two cases apart in the trace.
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

TEST(UserMessageCodec, EveryBadByteOfALongerTextIsMendedWhereverItStands) {
  // Longer texts are checked in words of eight bytes, so each kind of byte is
  // put at every place of the first words and of the tail.
  struct Odd {
    std::string bytes;
    bool valid;
  };
  // 0x80 is a stray continuation byte and 0xC3 a lead byte whose continuation is missing, since an
  // "a" or the end follows; the last entry is two bytes, so its string is one byte longer.
  const Odd odd_bytes[] = {{std::string(1, '\0'), false}, {"\x80", false}, {"\xFF", false}, {"\xC3", false},
                           {"\x7F", true},  // the last byte of ASCII
                           {"\xC3\xA9", true}};  // an accented letter
  // Lengths 8, 16 and 19 give one word, two words, and two words with a three-byte tail.
  for (size_t length : {8, 16, 19}) {
    for (size_t at = 0; at < length; ++at) {
      for (const Odd& odd : odd_bytes) {
        std::string sent(length, 'a');
        sent.replace(at, 1, odd.bytes);
        SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(at) + " of " +
                     std::to_string(static_cast<unsigned char>(odd.bytes[0])));
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
        message->GetArgumentList()->SetString(0, sent);
        CefRefPtr<CefProcessMessage> received = RoundTrip(*message);
        ASSERT_TRUE(received);
        // The expected text is GLib's own mending, given the length so that a NUL is replaced
        // rather than ending the string.
        gchar* mended = g_utf8_make_valid(sent.data(), static_cast<gssize>(sent.size()));
        EXPECT_EQ(odd.valid ? sent : std::string(mended), received->GetArgumentList()->GetString(0).ToString());
        // Checks the table too: a case marked valid must be one GLib leaves unchanged, and every
        // other one must be changed.
        EXPECT_NE(odd.valid, sent != mended);
        g_free(mended);
      }
    }
  }
}

TEST(UserMessageCodec, ANameDiffersFromAnotherWheneverItsTextDoes) {
  // A NUL must not cut "choosefile" out of a longer name.
  CefRefPtr<CefProcessMessage> received =
      RoundTrip(*CefProcessMessage::Create(std::string("choosefile\0tail", 15)));
  ASSERT_TRUE(received);
  // The NUL became the three bytes of U+FFFD, so the name has 17 bytes and cannot equal
  // "choosefile".
  EXPECT_EQ("choosefile\xEF\xBF\xBDtail", received->GetName().ToString());
}

// A list holding `depth` levels of lists (the argument list is the first).
CefRefPtr<CefProcessMessage> NestedMessage(int depth) {
  // With depth 1 the argument list itself holds "bottom"; each further level adds one list at
  // entry 0.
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
  // A chain that does not end in "bottom" gives the negated depth, so a cut or altered chain
  // cannot match the expected depth.
  return list->GetString(0) == "bottom" ? depth : -depth;
}

TEST(UserMessageCodec, TheDeepestListsAMessageCarriesArriveWholeAndDeeperOnesAreNotSent) {
  CefRefPtr<CefProcessMessage> received = RoundTrip(*NestedMessage(engine::kMaxMessageListDepth));
  ASSERT_TRUE(received);
  EXPECT_EQ(engine::kMaxMessageListDepth, DepthOf(received->GetArgumentList()));
  // One level more is refused when packing: ProcessMessageToVariant returns null.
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
  // 20 seconds lies between the two timings, so only quadratic decoding fails here.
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
  // i runs up to the limit inclusive, so GLib itself builds one entry too many, testing the
  // receiving check apart from the sending one.
  for (size_t i = 0; i <= engine::kMaxMessageEntries; ++i) g_variant_builder_add(&builder, "v", g_variant_new_int32(1));
  GVariant* packed = g_variant_ref_sink(g_variant_new("(s@av)", "big", g_variant_builder_end(&builder)));
  EXPECT_FALSE(engine::ProcessMessageFromVariant(packed));
  g_variant_unref(packed);
}

}  // namespace

namespace {

// GLib's own form of a list, built value by value, to hold the codec's bytes against.
GVariant* GlibList(const CefListValue& list);

// Mirrors the codec's mapping of each entry type: ints as int32, strings mended to valid UTF-8,
// and null or any other type as the empty tuple "()".
GVariant* GlibEntry(const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_BOOL:
      return g_variant_new_boolean(list.GetBool(index));
    case VTYPE_INT:
      return g_variant_new_int32(list.GetInt(index));
    case VTYPE_DOUBLE:
      return g_variant_new_double(list.GetDouble(index));
    case VTYPE_STRING: {
      // The length is passed so an embedded NUL is mended rather than ending the text, as the
      // codec is tested to do.
      gchar* valid = g_utf8_make_valid(list.GetString(index).c_str(), list.GetString(index).length());
      GVariant* text = g_variant_new_string(valid);
      g_free(valid);
      return text;
    }
    case VTYPE_LIST:
      return GlibList(*list.GetList(index));
    default:
      return g_variant_new_tuple(nullptr, 0);
  }
}

GVariant* GlibList(const CefListValue& list) {
  std::vector<GVariant*> entries;
  // Each entry is boxed in a variant; passing the element type lets an empty list still come out
  // as type "av".
  for (size_t i = 0; i < list.GetSize(); ++i) entries.push_back(g_variant_new_variant(GlibEntry(list, i)));
  return g_variant_new_array(G_VARIANT_TYPE_VARIANT, entries.data(), entries.size());
}

std::string BytesOf(GVariant* variant) {
  // Sinking takes ownership of a floating result, so the unref frees it once the bytes are copied.
  g_variant_ref_sink(variant);
  std::string bytes(static_cast<const char*>(g_variant_get_data(variant)), g_variant_get_size(variant));
  g_variant_unref(variant);
  return bytes;
}

}  // namespace

// The codec writes the serialised form itself; it must be GLib's to the byte,
// or the other side would misread it. The cases cross the sizes at which the
// framing offsets grow from one byte to two and four.
TEST(UserMessageCodec, PackedBytesAreThoseGlibMakesOfTheSameValues) {
  using Fill = std::function<void(CefListValue&)>;
  // Builds a fresh list and lets fill set its entries; the outer cases use it for the list under
  // test.
  auto nested = [](const Fill& fill) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    fill(*list);
    return list;
  };
  const std::pair<const char*, Fill> cases[] = {
      {"empty", [](CefListValue&) {}},
      {"a reply",
       [](CefListValue& l) {
         l.SetString(0, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
         l.SetBool(1, false);
         l.SetString(2, "a text");
       }},
      {"every type",
       [&](CefListValue& l) {
         l.SetInt(0, -7);
         l.SetDouble(1, 2.5);
         l.SetBool(2, true);
         l.SetNull(3);
         l.SetString(4, "");
         l.SetString(5, "\xE2\x82\xAC");
         l.SetList(6, CefListValue::Create());
         l.SetList(7, nested([](CefListValue& inner) {
           inner.SetInt(0, 1);
           inner.SetNull(1);
         }));
       }},
      {"mended texts",
       [](CefListValue& l) {
         l.SetString(0, std::string("a\0b", 3));
         l.SetString(1, "bad \xFF byte");
       }},
      {"near 255 bytes",
       [](CefListValue& l) {
         l.SetString(0, std::string(230, 'x'));
         l.SetInt(1, 3);
       }},
      {"past 255 bytes",
       [](CefListValue& l) {
         l.SetString(0, std::string(260, 'x'));
         l.SetInt(1, 3);
       }},
      {"near 64 KiB",
       [](CefListValue& l) {
         l.SetString(0, std::string(65500, 'x'));
         l.SetBool(1, true);
       }},
      {"past 64 KiB",
       [&](CefListValue& l) {
         l.SetString(0, std::string(70000, 'x'));
         l.SetBool(1, true);
         l.SetList(2, nested([](CefListValue& inner) { inner.SetString(0, std::string(300, 'y')); }));
       }},
  };
  for (const auto& [what, fill] : cases) {
    SCOPED_TRACE(what);
    CefRefPtr<CefListValue> list = nested(fill);
    // The bare list is compared first, then the full (name, list) tuple under three names.
    EXPECT_EQ(BytesOf(GlibList(*list)), BytesOf(engine::ListToVariant(*list)));
    // The literal is split after \xFF because the hex escape would otherwise swallow the following
    // "f"; the name then holds one invalid byte.
    for (const char* name : {"updateRt", "", "choose\xFF" "file"}) {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
      fill(*message->GetArgumentList());
      // The expected name is mended as the codec must mend it, so the name with 0xFF compares as
      // GLib would write it.
      gchar* valid_name = g_utf8_make_valid(name, -1);
      GVariant* parts[] = {g_variant_new_string(valid_name), GlibList(*list)};
      g_free(valid_name);
      EXPECT_EQ(BytesOf(g_variant_new_tuple(parts, 2)), BytesOf(engine::ProcessMessageToVariant(*message)));
    }
  }
}

namespace {

// What a list holds, with each entry's type, as text.
std::string Describe(const CefListValue& list) {
  // Each entry is shown with its type, such as "int 3" or "double 2.500000"; any type outside the
  // five becomes "null".
  std::string text = "[";
  for (size_t i = 0; i < list.GetSize(); ++i) {
    if (i) text += ", ";
    switch (list.GetType(i)) {
      case VTYPE_BOOL: text += list.GetBool(i) ? "true" : "false"; break;
      case VTYPE_INT: text += "int " + std::to_string(list.GetInt(i)); break;
      case VTYPE_DOUBLE: text += "double " + std::to_string(list.GetDouble(i)); break;
      case VTYPE_STRING: text += "'" + list.GetString(i).ToString() + "'"; break;
      case VTYPE_LIST: text += Describe(*list.GetList(i)); break;
      default: text += "null"; break;
    }
  }
  return text + "]";
}

// The same, read entry by entry with GLib's own calls.
std::string DescribeWithGlib(GVariant* list) {
  // Reads with GLib calls only; a type other than b, i, d, s or av is written "null", matching
  // what Describe shows for the codec's null entries.
  std::string text = "[";
  for (size_t i = 0; i < g_variant_n_children(list); ++i) {
    if (i) text += ", ";
    // Both calls return new references, unrefed at the end of the loop.
    GVariant* boxed = g_variant_get_child_value(list, i);
    GVariant* value = g_variant_get_variant(boxed);
    const std::string type = g_variant_get_type_string(value);
    if (type == "b") text += g_variant_get_boolean(value) ? "true" : "false";
    else if (type == "i") text += "int " + std::to_string(g_variant_get_int32(value));
    else if (type == "d") text += "double " + std::to_string(g_variant_get_double(value));
    else if (type == "s") text += "'" + std::string(g_variant_get_string(value, nullptr)) + "'";
    else if (type == "av") text += DescribeWithGlib(value);
    else text += "null";
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
  return text + "]";
}

}  // namespace

// Received bytes are read without GLib's reader once GLib has found them in
// normal form; what comes out must be what GLib reads, foreign entries too.
TEST(UserMessageCodec, UnpackedValuesAreThoseGlibReads) {
  const std::string long_text(70000, 'z');
  // Cases in GVariant text form: a reply, an empty list, every type, foreign types that must read
  // as null while nested av still reads as lists, and texts long enough to widen the framing
  // offsets.
  const std::string cases[] = {
      "('updateRt', [<'0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0'>, <false>, <'a text'>])",
      "('', @av [])",
      "('m', [<int32 -7>, <2.5>, <true>, <()>, <''>, <'\u20ac'>, <@av []>, <[<int32 1>, <()>]>])",
      "('m', [<uint32 5>, <int64 6>, <['a', 'b']>, <(1, 'x')>, <<int32 5>>, <b'bytes'>, <[<[<[<'deep'>]>]>]>])",
      "('m', [<'" + std::string(300, 'y') + "'>, <int32 1>])",
      "('m', [<'" + long_text + "'>, <[<'" + std::string(300, 'y') + "'>, <1.0>]>, <true>])",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    GError* error = nullptr;
    // Parsing against "(sav)" rejects any case text that does not fit the message type, and error
    // then says why.
    GVariant* parsed =
        g_variant_ref_sink(g_variant_parse(G_VARIANT_TYPE("(sav)"), text.c_str(), nullptr, nullptr, &error));
    ASSERT_TRUE(parsed) << error->message;
    // As the bytes arrive from the other process.
    GBytes* bytes = g_variant_get_data_as_bytes(parsed);
    // trusted is FALSE, so GLib's normal-form check runs before the codec reads the bytes itself.
    GVariant* arrived = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
    g_bytes_unref(bytes);
    CefRefPtr<CefProcessMessage> message = engine::ProcessMessageFromVariant(arrived);
    ASSERT_TRUE(message);
    GVariant* name = g_variant_get_child_value(parsed, 0);
    GVariant* list = g_variant_get_child_value(parsed, 1);
    EXPECT_EQ(g_variant_get_string(name, nullptr), message->GetName().ToString());
    EXPECT_EQ(DescribeWithGlib(list), Describe(*message->GetArgumentList()));
    // The list alone, decoded through ListFromVariant, must describe the same as the list inside
    // the message.
    CefRefPtr<CefListValue> alone = engine::ListFromVariant(list);
    ASSERT_TRUE(alone);
    EXPECT_EQ(DescribeWithGlib(list), Describe(*alone));
    g_variant_unref(list);
    g_variant_unref(name);
    g_variant_unref(arrived);
    g_variant_unref(parsed);
  }
}
