// Process messages packed into GVariants for WebKit user messages.
#include "engine/ipc/user_message_codec.h"

#include <string>

namespace engine {

namespace {

// GVariant strings must be UTF-8 without NUL; a bad byte or a NUL becomes
// U+FFFD, so the text is mended rather than cut short.
GVariant* StringToVariant(const std::string& text) {
  const auto length = static_cast<gssize>(text.size());
  // With a length given, validation refuses a NUL too.
  if (g_utf8_validate(text.data(), length, nullptr)) return g_variant_new_string(text.c_str());
  gchar* valid = g_utf8_make_valid(text.data(), length);
  GVariant* variant = g_variant_new_string(valid);
  g_free(valid);
  return variant;
}

// Counts the entries of `list` and of its nested lists into `entries`; false
// as soon as the list is deeper or larger than a message may carry.
bool FitsInMessage(const CefListValue& list, int depth, size_t& entries) {
  if (depth > kMaxMessageListDepth) return false;
  entries += list.GetSize();
  if (entries > kMaxMessageEntries) return false;
  for (size_t i = 0; i < list.GetSize(); ++i) {
    if (list.GetType(i) == VTYPE_LIST && !FitsInMessage(*list.GetList(i), depth + 1, entries)) return false;
  }
  return true;
}

GVariant* BuildList(const CefListValue& list);

GVariant* EntryToVariant(const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_BOOL:
      return g_variant_new_boolean(list.GetBool(index));
    case VTYPE_INT:
      return g_variant_new_int32(list.GetInt(index));
    case VTYPE_DOUBLE:
      return g_variant_new_double(list.GetDouble(index));
    case VTYPE_STRING:
      return StringToVariant(list.GetString(index).ToString());
    case VTYPE_LIST:
      return BuildList(*list.GetList(index));
    default:
      return g_variant_new_tuple(nullptr, 0);
  }
}

GVariant* BuildList(const CefListValue& list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < list.GetSize(); ++i) {
    g_variant_builder_add(&builder, "v", EntryToVariant(list, i));
  }
  return g_variant_builder_end(&builder);
}

bool FillList(CefListValue& list, GVariant* variant, int depth, size_t& entries);

bool StoreEntry(CefListValue& list, size_t index, GVariant* value, int depth, size_t& entries) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    list.SetBool(index, g_variant_get_boolean(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    list.SetInt(index, g_variant_get_int32(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    list.SetDouble(index, g_variant_get_double(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    list.SetString(index, g_variant_get_string(value, nullptr));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) {
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    if (!FillList(*nested, value, depth + 1, entries)) return false;
    list.SetList(index, nested);
  } else {
    list.SetNull(index);
  }
  return true;
}

// Walks the entries with an iterator, in one pass.
bool FillList(CefListValue& list, GVariant* variant, int depth, size_t& entries) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) return true;
  const size_t count = g_variant_n_children(variant);
  entries += count;
  if (depth > kMaxMessageListDepth || entries > kMaxMessageEntries) return false;
  list.SetSize(count);
  GVariantIter iter;
  g_variant_iter_init(&iter, variant);
  GVariant* value = nullptr;
  bool fits = true;
  // "v" takes each entry out of its box.
  for (size_t i = 0; fits && g_variant_iter_next(&iter, "v", &value); ++i) {
    fits = StoreEntry(list, i, value, depth, entries);
    g_variant_unref(value);
  }
  return fits;
}

// The same value, read as trusted once it has been checked whole: GLib reads
// each entry of an unchecked array by checking the entries before it again,
// which makes a large list cost quadratic time, while one check of the whole
// value costs linear time. Null when the value is not in normal form (no
// sender here makes such a value).
GVariant* CheckedOnce(GVariant* variant) {
  if (!g_variant_is_normal_form(variant)) return nullptr;
  GBytes* bytes = g_variant_get_data_as_bytes(variant);
  GVariant* checked = g_variant_ref_sink(g_variant_new_from_bytes(g_variant_get_type(variant), bytes, TRUE));
  g_bytes_unref(bytes);
  return checked;
}

}  // namespace

GVariant* ListToVariant(const CefListValue& list) {
  size_t entries = 0;
  return FitsInMessage(list, 1, entries) ? BuildList(list) : nullptr;
}

CefRefPtr<CefListValue> ListFromVariant(GVariant* variant) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) return CefListValue::Create();
  GVariant* checked = CheckedOnce(variant);
  if (!checked) return nullptr;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  size_t entries = 0;
  const bool fits = FillList(*list, checked, 1, entries);
  g_variant_unref(checked);
  return fits ? list : nullptr;
}

GVariant* ProcessMessageToVariant(const CefProcessMessage& message) {
  GVariant* arguments = ListToVariant(*message.GetArgumentList());
  if (!arguments) return nullptr;
  // The name is mended like any text, so that "choosefile" followed by a NUL
  // and more is not read as "choosefile".
  GVariant* children[] = {StringToVariant(message.GetName().ToString()), arguments};
  return g_variant_new_tuple(children, 2);
}

CefRefPtr<CefProcessMessage> ProcessMessageFromVariant(GVariant* variant) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(sav)"))) return nullptr;
  GVariant* checked = CheckedOnce(variant);
  if (!checked) return nullptr;
  GVariant* name = g_variant_get_child_value(checked, 0);
  GVariant* arguments = g_variant_get_child_value(checked, 1);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(g_variant_get_string(name, nullptr));
  size_t entries = 0;
  const bool fits = FillList(*message->GetArgumentList(), arguments, 1, entries);
  g_variant_unref(arguments);
  g_variant_unref(name);
  g_variant_unref(checked);
  return fits ? message : nullptr;
}

}  // namespace engine
