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
      return ListToVariant(*list.GetList(index));
    default:
      return g_variant_new_tuple(nullptr, 0);
  }
}

void FillList(CefListValue& list, GVariant* variant);

void StoreEntry(CefListValue& list, size_t index, GVariant* value) {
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
    FillList(*nested, value);
    list.SetList(index, nested);
  } else {
    list.SetNull(index);
  }
}

void FillList(CefListValue& list, GVariant* variant) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) return;
  const size_t count = g_variant_n_children(variant);
  list.SetSize(count);
  for (size_t i = 0; i < count; ++i) {
    GVariant* boxed = g_variant_get_child_value(variant, i);
    GVariant* value = g_variant_get_variant(boxed);
    StoreEntry(list, i, value);
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
}

}  // namespace

GVariant* ListToVariant(const CefListValue& list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (size_t i = 0; i < list.GetSize(); ++i) {
    g_variant_builder_add(&builder, "v", EntryToVariant(list, i));
  }
  return g_variant_builder_end(&builder);
}

CefRefPtr<CefListValue> ListFromVariant(GVariant* variant) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  FillList(*list, variant);
  return list;
}

GVariant* ProcessMessageToVariant(const CefProcessMessage& message) {
  GVariant* children[] = {g_variant_new_string(message.GetName().c_str()),
                          ListToVariant(*message.GetArgumentList())};
  return g_variant_new_tuple(children, 2);
}

CefRefPtr<CefProcessMessage> ProcessMessageFromVariant(GVariant* variant) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(sav)"))) return nullptr;
  GVariant* name = g_variant_get_child_value(variant, 0);
  GVariant* arguments = g_variant_get_child_value(variant, 1);
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(g_variant_get_string(name, nullptr));
  FillList(*message->GetArgumentList(), arguments);
  g_variant_unref(arguments);
  g_variant_unref(name);
  return message;
}

}  // namespace engine
