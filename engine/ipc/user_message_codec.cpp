// Process messages packed into GVariants for WebKit user messages.
#include "engine/ipc/user_message_codec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace engine {

namespace {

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

// Writes values in GVariant's serialised form straight into one buffer, which
// then becomes the message's parameters as they are: building a tree of
// GVariants and having GLib serialise it when WebKit sends the message costs
// several times more. Every container written here ("(sav)", "av", "v") is
// aligned to 8 bytes and starts at a multiple of 8 in the buffer, so padding
// to a position of the buffer pads within the container too. The bytes are
// those that GLib itself makes of the same values.
class Serialiser {
 public:
  // "(sav)": the name, then the list; the name's end is the tuple's one framing offset.
  void WriteMessage(const std::string& name, const CefListValue& arguments) {
    WriteString(name);
    const size_t name_end = bytes_.size();
    PadTo(8);
    WriteList(arguments);
    WriteOffsets(0, {name_end});
  }

  // "av" at the current position, which is a multiple of 8.
  void WriteList(const CefListValue& list) {
    const size_t start = bytes_.size();
    std::vector<size_t> ends(list.GetSize());
    for (size_t i = 0; i < ends.size(); ++i) {
      PadTo(8);
      WriteBoxedEntry(list, i);
      ends[i] = bytes_.size() - start;
    }
    WriteOffsets(start, ends);
  }

  std::string& bytes() { return bytes_; }

 private:
  // "v": the entry, a NUL and the entry's type.
  void WriteBoxedEntry(const CefListValue& list, size_t index) {
    switch (list.GetType(index)) {
      case VTYPE_BOOL:
        bytes_.push_back(list.GetBool(index) ? '\1' : '\0');
        bytes_.append("\0b", 2);
        break;
      case VTYPE_INT:
        WriteNumber(list.GetInt(index));
        bytes_.append("\0i", 2);
        break;
      case VTYPE_DOUBLE:
        WriteNumber(list.GetDouble(index));
        bytes_.append("\0d", 2);
        break;
      case VTYPE_STRING:
        WriteString(list.GetString(index).ToString());
        bytes_.append("\0s", 2);
        break;
      case VTYPE_LIST:
        WriteList(*list.GetList(index));
        bytes_.append("\0av", 3);
        break;
      default:  // null: the unit type, one zero byte
        bytes_.append("\0\0()", 4);
        break;
    }
  }

  template <class Number>
  void WriteNumber(Number number) {
    char raw[sizeof number];
    std::memcpy(raw, &number, sizeof number);
    bytes_.append(raw, sizeof number);
  }

  // GVariant strings are UTF-8 without NUL; a bad byte or a NUL becomes
  // U+FFFD, so the text is mended rather than cut short.
  void WriteString(const std::string& text) {
    const auto length = static_cast<gssize>(text.size());
    // With a length given, validation refuses a NUL too.
    if (g_utf8_validate(text.data(), length, nullptr)) {
      bytes_.append(text.data(), text.size() + 1);  // with its NUL
      return;
    }
    gchar* valid = g_utf8_make_valid(text.data(), length);
    bytes_.append(valid, std::strlen(valid) + 1);
    g_free(valid);
  }

  void PadTo(size_t alignment) { bytes_.resize((bytes_.size() + alignment - 1) / alignment * alignment, '\0'); }

  // Appends the framing offsets of the container that starts at `start`, each
  // as wide as the container's whole size needs.
  void WriteOffsets(size_t start, const std::vector<size_t>& ends) {
    const size_t body = bytes_.size() - start;
    size_t width = 8;
    for (size_t candidate : {1, 2, 4}) {
      if (body + candidate * ends.size() <= (uint64_t{1} << (8 * candidate)) - 1) {
        width = candidate;
        break;
      }
    }
    for (size_t end : ends) {
      const uint64_t value = end;
      char raw[8];
      std::memcpy(raw, &value, 8);  // little-endian: the low bytes first
      bytes_.append(raw, width);
    }
  }

  std::string bytes_;
};

// The serialised bytes as a GVariant of `type`, without a copy.
GVariant* FromSerialised(const GVariantType* type, Serialiser& serialiser) {
  auto* owned = new std::string(std::move(serialiser.bytes()));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GVariant* variant = g_variant_new_from_bytes(type, bytes, TRUE);
  g_bytes_unref(bytes);
  return variant;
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
  bool fits = true;
  // Each entry is taken out of its box without a format string, which GLib
  // would parse for every entry.
  for (size_t i = 0; fits && i < count; ++i) {
    GVariant* boxed = g_variant_iter_next_value(&iter);
    GVariant* value = g_variant_get_variant(boxed);
    fits = StoreEntry(list, i, value, depth, entries);
    g_variant_unref(value);
    g_variant_unref(boxed);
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
  if (!FitsInMessage(list, 1, entries)) return nullptr;
  Serialiser serialiser;
  serialiser.WriteList(list);
  return FromSerialised(G_VARIANT_TYPE("av"), serialiser);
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
  size_t entries = 0;
  if (!FitsInMessage(*message.GetArgumentList(), 1, entries)) return nullptr;
  // The name is mended like any text, so that "choosefile" followed by a NUL
  // and more is not read as "choosefile".
  Serialiser serialiser;
  serialiser.WriteMessage(message.GetName().ToString(), *message.GetArgumentList());
  return FromSerialised(G_VARIANT_TYPE("(sav)"), serialiser);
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
