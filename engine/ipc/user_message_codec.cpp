// Process messages packed into GVariants for WebKit user messages.
#include "engine/ipc/user_message_codec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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
    if (IsPlainAscii(text) || g_utf8_validate(text.data(), length, nullptr)) {
      bytes_.append(text.data(), text.size() + 1);  // with its NUL
      return;
    }
    gchar* valid = g_utf8_make_valid(text.data(), length);
    bytes_.append(valid, std::strlen(valid) + 1);
    g_free(valid);
  }

  // Ids, names and short answers are mostly ASCII, which this checks in a
  // fraction of the time GLib's validation takes, eight bytes at a time: a
  // byte from 0x80 up has its high bit set, and when none has, subtracting one
  // from every byte sets some high bit if and only if a byte is NUL.
  static bool IsPlainAscii(const std::string& text) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      if ((word | (word - kOnes)) & kHighBits) return false;
    }
    for (; at < text.size(); ++at) {
      if (static_cast<signed char>(text[at]) <= 0) return false;
    }
    return true;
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

// GLib describes a container type once some value of it exists and drops the
// description with the last such value, so every message would describe
// "(sav)" and "av" anew, with GLib's lock held. One empty message, kept for the
// life of the process, keeps both described.
void KeepMessageTypesDescribed() {
  static GVariant* const kKeptMessage =
      g_variant_ref_sink(g_variant_new("(s@av)", "", g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
  (void)kKeptMessage;
}

// The serialised bytes as a GVariant of `type`, without a copy.
GVariant* FromSerialised(const GVariantType* type, Serialiser& serialiser) {
  KeepMessageTypesDescribed();
  auto* owned = new std::string(std::move(serialiser.bytes()));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GVariant* variant = g_variant_new_from_bytes(type, bytes, TRUE);
  g_bytes_unref(bytes);
  return variant;
}

// Reads values from GVariant's serialised form once GLib has found the whole
// value in normal form, without a GVariant for each entry and its box: those
// cost more than the rest of a short message's way. Unchecked bytes are never
// read here, so the offsets and sizes that the bytes give are known good.
class Deserialiser {
 public:
  explicit Deserialiser(GVariant* checked)
      : data_(static_cast<const char*>(g_variant_get_data(checked))), size_(g_variant_get_size(checked)) {}

  // "(sav)": the name, then the list, which ends where the tuple's one
  // framing offset (the name's end) begins.
  std::string MessageName() const { return std::string(data_, NameEnd() - 1); }  // without its NUL
  // False when the list is deeper or larger than a message may carry.
  bool ReadMessageArguments(CefListValue& arguments) {
    size_t entries = 0;
    return ReadList(AlignedTo8(NameEnd()), size_ - OffsetWidth(size_), arguments, 1, entries);
  }

  // "av" over the whole value.
  bool ReadWholeList(CefListValue& list) {
    size_t entries = 0;
    return ReadList(0, size_, list, 1, entries);
  }

 private:
  // The "av" in [start, end) into `list`, counting its entries into `entries`.
  bool ReadList(size_t start, size_t end, CefListValue& list, int depth, size_t& entries) {
    const size_t size = end - start;
    const size_t width = OffsetWidth(size);
    // The last framing offset ends the last entry, where the offsets begin.
    const size_t count = size == 0 ? 0 : (size - ReadOffset(end - width, width)) / width;
    entries += count;
    if (depth > kMaxMessageListDepth || entries > kMaxMessageEntries) return false;
    list.SetSize(count);
    const size_t offsets = end - count * width;
    size_t entry_start = 0;
    for (size_t i = 0; i < count; ++i) {
      const size_t entry_end = ReadOffset(offsets + i * width, width);
      if (!ReadBoxedEntry(start + AlignedTo8(entry_start), start + entry_end, list, i, depth, entries)) return false;
      entry_start = entry_end;
    }
    return true;
  }

  // "v" in [start, end): the value, a NUL and the value's type, which holds no NUL.
  bool ReadBoxedEntry(size_t start, size_t end, CefListValue& list, size_t index, int depth, size_t& entries) {
    size_t separator = end - 1;
    while (data_[separator] != '\0') --separator;
    const std::string_view type(data_ + separator + 1, end - separator - 1);
    const char* value = data_ + start;
    if (type == "b") {
      list.SetBool(index, *value != 0);
    } else if (type == "i") {
      list.SetInt(index, Read<int32_t>(value));
    } else if (type == "d") {
      list.SetDouble(index, Read<double>(value));
    } else if (type == "s") {
      list.SetString(index, std::string(value, separator - start - 1));
    } else if (type == "av") {
      CefRefPtr<CefListValue> nested = CefListValue::Create();
      if (!ReadList(start, separator, *nested, depth + 1, entries)) return false;
      list.SetList(index, nested);
    } else {
      list.SetNull(index);
    }
    return true;
  }

  size_t NameEnd() const { return ReadOffset(size_ - OffsetWidth(size_), OffsetWidth(size_)); }

  // The width of the framing offsets of a container of `size` bytes.
  static size_t OffsetWidth(size_t size) {
    if (size > 0xffffffffu) return 8;
    if (size > 0xffff) return 4;
    if (size > 0xff) return 2;
    return size > 0 ? 1 : 0;
  }

  size_t ReadOffset(size_t at, size_t width) const {
    uint64_t value = 0;
    std::memcpy(&value, data_ + at, width);  // little-endian: the low bytes first
    return static_cast<size_t>(value);
  }

  template <class Number>
  static Number Read(const char* at) {
    Number number;
    std::memcpy(&number, at, sizeof number);
    return number;
  }

  static size_t AlignedTo8(size_t offset) { return (offset + 7) / 8 * 8; }

  const char* data_;
  size_t size_;
};

// One check of the whole value, which costs linear time; GLib's own reading
// of an unchecked array checks the entries before each one again, which makes
// a large list cost quadratic time. False when the value is not in normal
// form (no sender here makes such a value).
bool IsCheckable(GVariant* variant) { return g_variant_is_normal_form(variant); }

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
  if (!IsCheckable(variant)) return nullptr;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  return Deserialiser(variant).ReadWholeList(*list) ? list : nullptr;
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
  if (!IsCheckable(variant)) return nullptr;
  Deserialiser reader(variant);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(reader.MessageName());
  return reader.ReadMessageArguments(*message->GetArgumentList()) ? message : nullptr;
}

}  // namespace engine
