// Process messages packed into GVariants for WebKit user messages.
#include "engine/ipc/user_message_codec.h"

#include <cstring>
#include <string>
#include <vector>

namespace engine {

namespace {

// GVariant strings must be UTF-8 without NUL; a bad byte or a NUL becomes
// U+FFFD, so the text is mended rather than cut short. Appends the text and
// the NUL that ends it.
void AppendText(std::string& out, const std::string& text) {
  const auto length = static_cast<gssize>(text.size());
  // With a length given, validation refuses a NUL too.
  if (g_utf8_validate(text.data(), length, nullptr)) {
    out.append(text.data(), text.size() + 1);
    return;
  }
  gchar* valid = g_utf8_make_valid(text.data(), length);
  out.append(valid, strlen(valid) + 1);
  g_free(valid);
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

// A message is written straight in GVariant's serialised form, the bytes that
// GLib would make of the same value built from boxed children: a value built
// from children is serialised again by WebKit when it is sent, and boxing and
// serialising cost more than the rest of a short message's round trip in the
// browser process. The layout (all containers here are of variable size):
// - a variant is its value at an offset aligned to 8, a NUL and its type;
// - an array of variants is each element aligned to 8, then the end offset of
//   every element;
// - the tuple (name, arguments) is the name with its NUL, the array aligned
//   to 8, then the end offset of the name;
// - offsets are little-endian, each of the least width (1, 2, 4 or 8 bytes)
//   that can address the whole container, offsets included.
constexpr size_t kVariantAlignment = 8;
// Most messages (a request with its id, an answer with a line of text) fit.
constexpr size_t kShortMessageBytes = 256;

void AlignTo(std::string& out, size_t alignment) {
  out.resize((out.size() + alignment - 1) / alignment * alignment, '\0');
}

size_t OffsetWidth(size_t body_size, size_t offsets) {
  for (const size_t width : {1, 2, 4}) {
    const size_t limit = (size_t{1} << (8 * width)) - 1;
    if (body_size + width * offsets <= limit) return width;
  }
  return 8;
}

// Appends the framing offsets of the container that starts at `start`.
void AppendOffsets(std::string& out, size_t start, const std::vector<size_t>& ends) {
  const size_t width = OffsetWidth(out.size() - start, ends.size());
  for (const size_t end : ends) {
    for (size_t byte = 0; byte < width; ++byte) out.push_back(static_cast<char>((end >> (8 * byte)) & 0xFF));
  }
}

template <class T>
void AppendFixed(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendList(std::string& out, const CefListValue& list);

// One entry as a variant: its value, a NUL, its type.
void AppendEntry(std::string& out, const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_BOOL:
      out.push_back(list.GetBool(index) ? 1 : 0);
      out.append("\0b", 2);
      return;
    case VTYPE_INT:
      AppendFixed<gint32>(out, list.GetInt(index));
      out.append("\0i", 2);
      return;
    case VTYPE_DOUBLE:
      AppendFixed<gdouble>(out, list.GetDouble(index));
      out.append("\0d", 2);
      return;
    case VTYPE_STRING:
      AppendText(out, list.GetString(index).ToString());
      out.append("\0s", 2);
      return;
    case VTYPE_LIST:
      AppendList(out, *list.GetList(index));
      out.append("\0av", 3);
      return;
    default:
      // Null is the unit "()", one zero byte.
      out.append("\0\0()", 4);
      return;
  }
}

// The array "av", written where `out` ends: at an offset aligned to 8.
void AppendList(std::string& out, const CefListValue& list) {
  const size_t start = out.size();
  std::vector<size_t> ends;
  ends.reserve(list.GetSize());
  for (size_t i = 0; i < list.GetSize(); ++i) {
    AlignTo(out, kVariantAlignment);
    AppendEntry(out, list, i);
    ends.push_back(out.size() - start);
  }
  AppendOffsets(out, start, ends);
}

// Trusted: the bytes are in normal form by construction.
GVariant* VariantOfBytes(const GVariantType* type, const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GVariant* variant = g_variant_new_from_bytes(type, data, TRUE);
  g_bytes_unref(data);
  return variant;
}

bool FillList(CefListValue& list, GVariant* variant, int depth, size_t& entries);

bool IsList(GVariant* value) { return strcmp(g_variant_get_type_string(value), "av") == 0; }

// The entry's type is read from its type string at once: a test of each
// candidate type in turn costs more than the rest of a short entry's decoding.
bool StoreEntry(CefListValue& list, size_t index, GVariant* value, int depth, size_t& entries) {
  const char* type = g_variant_get_type_string(value);
  if (type[0] != '\0' && type[1] == '\0') {
    switch (type[0]) {
      case 'b':
        list.SetBool(index, g_variant_get_boolean(value));
        return true;
      case 'i':
        list.SetInt(index, g_variant_get_int32(value));
        return true;
      case 'd':
        list.SetDouble(index, g_variant_get_double(value));
        return true;
      case 's':
        list.SetString(index, g_variant_get_string(value, nullptr));
        return true;
      default:
        break;
    }
  } else if (IsList(value)) {
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    if (!FillList(*nested, value, depth + 1, entries)) return false;
    list.SetList(index, nested);
    return true;
  }
  list.SetNull(index);
  return true;
}

// Walks the entries with an iterator, in one pass.
bool FillList(CefListValue& list, GVariant* variant, int depth, size_t& entries) {
  if (!variant || !IsList(variant)) return true;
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
  std::string bytes;
  AppendList(bytes, list);
  return VariantOfBytes(G_VARIANT_TYPE("av"), bytes);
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
  const CefRefPtr<CefListValue> arguments = message.GetArgumentList();
  size_t entries = 0;
  if (!FitsInMessage(*arguments, 1, entries)) return nullptr;
  std::string bytes;
  // Room for a short message at once, instead of growing it step by step.
  bytes.reserve(kShortMessageBytes);
  // The name is mended like any text, so that "choosefile" followed by a NUL
  // and more is not read as "choosefile".
  AppendText(bytes, message.GetName().ToString());
  const size_t name_end = bytes.size();
  AlignTo(bytes, kVariantAlignment);
  AppendList(bytes, *arguments);
  AppendOffsets(bytes, 0, {name_end});
  return VariantOfBytes(G_VARIANT_TYPE("(sav)"), bytes);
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
